// Guards for file mappings that the file may shrink under: a page that is no longer in the file
// (another program cut the file short, or is rewriting it in place) reads as zeros instead of
// ending the process with SIGBUS, and its guard remembers that it happened.
#pragma once

#include <cstddef>

namespace core {

// The guard of one mapping: none (the default) guards nothing and never reports a fault.
class MappingGuard {
public:
    MappingGuard() = default;
    // Guards the mapping of size bytes at begin (page-aligned, from mmap) until the guard is
    // dropped; the first guard installs the process's SIGBUS handler, which passes faults outside
    // the guarded mappings on to the handler it replaced. With every guard of the process taken,
    // the mapping goes unguarded. Drop the guard before unmapping.
    MappingGuard(const void* begin, std::size_t size) noexcept;
    ~MappingGuard() { drop(); }
    MappingGuard(MappingGuard&& other) noexcept;
    MappingGuard& operator=(MappingGuard&& other) noexcept;
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;

    // Whether a page of the mapping was found gone from the file: from there to the mapping's end
    // it now reads as zeros.
    bool faulted() const noexcept;
    void drop() noexcept;

private:
    int m_slot = -1;
};

} // namespace core
