// HeightBand: rows of a field's heights held for the tiles that lie in them, a full turn's first
// column repeated after its last.
#pragma once

#include "core/internal/simplify/greedy_simplifier.h"

#include <cstdint>
#include <vector>

namespace core {

class HeightBand {
public:
    // Reads rows first .. last (0 at the top) and sets the height of a pole among them; a row
    // that previous holds is copied from it.
    void read(ReliefField& field, const HeightRowReader& readRow, std::int32_t first, std::int32_t last,
              const HeightBand* previous);

    // The heights of a tile that lies in the band.
    TileHeights heightsOf(const ReliefField& field, const TileRect& rect) const noexcept;

private:
    const float* row(std::int32_t r) const noexcept {
        return m_heights.data() + static_cast<std::size_t>(r - m_first) * static_cast<std::size_t>(m_columns);
    }

    std::int32_t m_first = 0;
    std::int32_t m_last = -1;
    std::int32_t m_columns = 0;
    std::vector<float> m_heights;
};

} // namespace core
