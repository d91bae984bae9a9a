// The hash tables of vertex clustering: occupied cells to their cluster, and the set of distinct
// triangles of clusters. Open addressing with linear probing over power-of-two tables.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

// Cell keys (below 2^63) to cluster numbers.
class CellTable {
public:
    static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

    explicit CellTable(std::size_t expected = 1024) { rehash(capacityFor(expected)); }

    std::size_t size() const noexcept { return m_size; }

    // The cluster of key, or value when key was not there (it is then added with it).
    std::uint32_t findOrAdd(std::uint64_t key, std::uint32_t value) {
        if (2 * (m_size + 1) > m_slots.size()) {
            rehash(2 * m_slots.size());
        }
        for (std::size_t i = slotOf(key);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.key == key) {
                return slot.value;
            }
            if (slot.key == kNoKey) {
                slot = {key, value};
                ++m_size;
                return value;
            }
        }
    }

private:
    struct Slot {
        std::uint64_t key = kNoKey;
        std::uint32_t value = 0;
    };

    static std::size_t capacityFor(std::size_t expected) noexcept {
        std::size_t capacity = 64;
        while (capacity < 2 * expected) {
            capacity *= 2;
        }
        return capacity;
    }
    std::size_t slotOf(std::uint64_t key) const noexcept {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> m_shift) & m_mask;
    }
    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        m_mask = capacity - 1;
        m_shift = 64;
        for (std::size_t c = capacity; c > 1; c /= 2) {
            --m_shift;
        }
        m_size = 0;
        for (const Slot& slot : old) {
            if (slot.key != kNoKey) {
                findOrAdd(slot.key, slot.value);
            }
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    unsigned m_shift = 64;
    std::size_t m_size = 0;
};

// Triangles of three different clusters, each once: the same three clusters in the same turn
// (a, b, c), (b, c, a) or (c, a, b) are one triangle; (a, c, b) faces the other way and is another.
class TriangleSet {
    static constexpr std::size_t kRecent = 256;

public:
    using Triangle = std::array<std::uint32_t, 3>;

    const std::vector<Triangle>& triangles() const noexcept { return m_triangles; }
    std::size_t size() const noexcept { return m_triangles.size(); }

    // Adds (a, b, c) unless two of them are the same or it is there already.
    void add(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (a == b || b == c || a == c) {
            return;
        }
        // Smallest first, the turn kept.
        const Triangle t = a < b ? (a < c ? Triangle{a, b, c} : Triangle{c, a, b})
                                 : (b < c ? Triangle{b, c, a} : Triangle{c, a, b});
        // The same triangle comes again soon after, from the file's neighbouring triangles: the
        // last ones are looked up first, in a small table that stays in the cache.
        const std::size_t hash = hashOf(t);
        Triangle& recent = m_recent[hash & (kRecent - 1)];
        if (recent == t) {
            return;
        }
        recent = t;
        if (2 * (m_triangles.size() + 1) > m_slots.size()) {
            rehash(std::max<std::size_t>(1024, 2 * m_slots.size()));
        }
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const std::uint32_t slot = m_slots[i];
            if (slot == 0) {
                m_triangles.push_back(t);
                m_slots[i] = static_cast<std::uint32_t>(m_triangles.size());
                return;
            }
            const Triangle& there = m_triangles[slot - 1];
            if (there[0] == t[0] && there[1] == t[1] && there[2] == t[2]) {
                return;
            }
        }
    }

    void clear() {
        m_triangles.clear();
        m_recent.fill(Triangle{});
        m_slots.assign(1024, 0);
        m_mask = 1023;
    }

private:
    static std::size_t hashOf(const Triangle& t) noexcept {
        const std::uint64_t h = (std::uint64_t{t[0]} * 0x9E3779B97F4A7C15u) ^
                                (std::uint64_t{t[1]} * 0xC2B2AE3D27D4EB4Fu) ^
                                (std::uint64_t{t[2]} * 0x165667B19E3779F9u);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    std::size_t slotOf(const Triangle& t) const noexcept { return hashOf(t) & m_mask; }
    void rehash(std::size_t capacity) {
        m_slots.assign(capacity, 0);
        m_mask = capacity - 1;
        for (std::size_t n = 0; n < m_triangles.size(); ++n) {
            std::size_t i = slotOf(m_triangles[n]);
            while (m_slots[i] != 0) {
                i = (i + 1) & m_mask;
            }
            m_slots[i] = static_cast<std::uint32_t>(n + 1);
        }
    }

    std::vector<Triangle> m_triangles;
    std::vector<std::uint32_t> m_slots; // 1 + the number of the triangle there, 0 for none
    std::size_t m_mask = 0;
    std::array<Triangle, kRecent> m_recent{}; // (0, 0, 0) is never a triangle
};

} // namespace core
