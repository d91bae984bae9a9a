// HeightBand: the rows read once, a row shared with the band above copied rather than read again.
#include "core/internal/simplify/height_band.h"

#include <algorithm>

namespace core {

void HeightBand::read(ReliefField& field, const HeightRowReader& readRow, std::int32_t first, std::int32_t last,
                      const HeightBand* previous) {
    m_columns = field.columns();
    // Row r starts at (r - first) * m_columns. That leaves one more float than readRow fills on a
    // full turn, for the repeated column.
    m_heights.resize(static_cast<std::size_t>(last - first + 1) * static_cast<std::size_t>(m_columns));
    m_first = first;
    m_last = last;
    for (std::int32_t r = first; r <= last; ++r) {
        float* out = m_heights.data() + static_cast<std::size_t>(r - first) * static_cast<std::size_t>(m_columns);
        // A copied row skips the pole step too, since reading it into previous has already set its
        // pole. previous must be another band: this one's range and storage are already
        // overwritten here.
        if (previous != nullptr && r >= previous->m_first && r <= previous->m_last) {
            std::copy_n(previous->row(r), m_columns, out);
            continue;
        }
        readRow(r, out);
        if (field.periodic()) {
            out[field.width()] = out[0];
        }
        if (field.poles() && (r == 0 || r == field.rows() - 1)) {
            field.setPoleRow(r, out);
        }
    }
}

TileHeights HeightBand::heightsOf(const ReliefField& field, const TileRect& rect) const noexcept {
    // Tiles count rows up from the bottom, the band down from the top: with 101 rows, y0 = 0 and
    // height 11 give rows 90 to 100. The pointer returned holds only until the next read.
    const std::int32_t topRow = field.rows() - 1 - (rect.y0 + rect.height - 1);
    return {row(topRow) + rect.x0, m_columns};
}

} // namespace core
