// WorstFirst: the triangles of a tile that still have a pixel to insert, the worst first. One
// slot per triangle, moved in place when its candidate changes, so the heap never holds more than
// the mesh has triangles; the entries carry their error and candidate, so that ordering them
// reads no other array.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace core {

class WorstFirst {
public:
    struct Entry {
        float error;             // rounded up from the candidate's distance
        std::int32_t triangle;   // ties go to the lower number, for the same order on every run
        std::uint32_t candidate; // the pixel: y * tile width + x
    };

    bool empty() const noexcept { return m_heap.empty(); }
    const Entry& top() const noexcept { return m_heap.front(); }

    // Sets the entry of triangle t; out takes t out.
    void set(std::int32_t t, float error, std::uint32_t candidate, bool out) {
        const auto index = static_cast<std::size_t>(t);
        if (m_slots.size() <= index) {
            m_slots.resize(index + 1, kOut);
        }
        std::int32_t slot = m_slots[index];
        if (out) {
            if (slot != kOut) {
                remove(slot);
            }
            return;
        }
        const Entry entry{error, t, candidate};
        if (slot == kOut) {
            slot = static_cast<std::int32_t>(m_heap.size());
            m_heap.push_back(entry);
        }
        sift(slot, entry);
    }

private:
    static constexpr std::int32_t kOut = -1;

    static bool before(const Entry& a, const Entry& b) noexcept {
        // Errors are not negative, so their bits order them as the numbers do, without the checks
        // a float comparison makes for NaN.
        const auto ea = std::bit_cast<std::uint32_t>(a.error), eb = std::bit_cast<std::uint32_t>(b.error);
        return ea != eb ? ea > eb : a.triangle < b.triangle;
    }
    void place(std::int32_t slot, const Entry& e) noexcept {
        m_heap[static_cast<std::size_t>(slot)] = e;
        m_slots[static_cast<std::size_t>(e.triangle)] = slot;
    }
    // Puts e at slot, or above or below it where it belongs.
    void sift(std::int32_t slot, const Entry& e) noexcept {
        while (slot > 0) {
            const std::int32_t parent = (slot - 1) / 2;
            const Entry& above = m_heap[static_cast<std::size_t>(parent)];
            if (!before(e, above)) {
                break;
            }
            place(slot, above);
            slot = parent;
        }
        const auto size = static_cast<std::int32_t>(m_heap.size());
        for (;;) {
            std::int32_t child = 2 * slot + 1;
            if (child >= size) {
                break;
            }
            if (child + 1 < size &&
                before(m_heap[static_cast<std::size_t>(child + 1)], m_heap[static_cast<std::size_t>(child)])) {
                ++child;
            }
            const Entry& below = m_heap[static_cast<std::size_t>(child)];
            if (!before(below, e)) {
                break;
            }
            place(slot, below);
            slot = child;
        }
        place(slot, e);
    }
    void remove(std::int32_t slot) {
        const Entry gone = m_heap[static_cast<std::size_t>(slot)];
        const Entry last = m_heap.back();
        m_heap.pop_back();
        m_slots[static_cast<std::size_t>(gone.triangle)] = kOut;
        if (slot < static_cast<std::int32_t>(m_heap.size())) {
            sift(slot, last);
        }
    }

    std::vector<Entry> m_heap;
    std::vector<std::int32_t> m_slots;
};

} // namespace core
