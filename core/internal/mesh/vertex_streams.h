// Vertex attributes as named streams: each writer asks for the attributes it can hold, by name,
// and reads them as runs of floats; none reads the records the vertices are made in.
#pragma once

#include "core/internal/mesh/mesh_vertex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace core {

// A new attribute is one name here, its components, and where MeshVertex keeps it.
enum class Attribute : std::uint8_t { Position, Normal, TexCoord };
inline constexpr std::size_t kAttributeCount = 3;

// Floats per vertex of each attribute.
inline constexpr std::size_t kComponents[kAttributeCount] = {3, 3, 2};

constexpr std::size_t componentsOf(Attribute attribute) noexcept {
    return kComponents[static_cast<std::size_t>(attribute)];
}

// Which attributes a mesh carries; every mesh has positions.
class AttributeSet {
public:
    constexpr AttributeSet() noexcept = default;
    constexpr AttributeSet with(Attribute attribute, bool present = true) const noexcept {
        AttributeSet set = *this;
        if (present) {
            set.m_bits |= bit(attribute);
        }
        return set;
    }
    constexpr bool has(Attribute attribute) const noexcept { return (m_bits & bit(attribute)) != 0; }
    // Whether there is more than the positions.
    constexpr bool beyondPositions() const noexcept { return (m_bits & ~bit(Attribute::Position)) != 0; }

private:
    static constexpr std::uint32_t bit(Attribute attribute) noexcept { return 1u << static_cast<unsigned>(attribute); }
    std::uint32_t m_bits = bit(Attribute::Position);
};

// One attribute of a run of vertices: vertex i's components are floats that start stride bytes
// after vertex i - 1's (meshoptimizer's meshopt_Stream has the same shape).
struct VertexStream {
    const char* data = nullptr;
    std::size_t stride = 0;
    std::size_t components = 0;

    // Vertex i's components, as bytes, for a binary format to copy as they are.
    const char* bytes(std::size_t i) const noexcept { return data + i * stride; }

    // Vertex i's components.
    template <std::size_t N>
    std::array<float, N> at(std::size_t i) const noexcept {
        std::array<float, N> values;
        std::memcpy(values.data(), bytes(i), sizeof values);
        return values;
    }
};

// A run of vertices as one stream per attribute.
class VertexStreams {
public:
    // The streams of vertex records made by the mesh rows.
    explicit VertexStreams(std::span<const MeshVertex> vertices) noexcept : m_size(vertices.size()) {
        if (vertices.empty()) {
            return;
        }
        const MeshVertex& first = vertices.front();
        const auto at = [&first](const auto& member, Attribute attribute) {
            return VertexStream{reinterpret_cast<const char*>(&member), sizeof(MeshVertex), componentsOf(attribute)};
        };
        m_streams[index(Attribute::Position)] = at(first.position, Attribute::Position);
        m_streams[index(Attribute::Normal)] = at(first.normal, Attribute::Normal);
        m_streams[index(Attribute::TexCoord)] = at(first.texCoord, Attribute::TexCoord);
    }

    std::size_t size() const noexcept { return m_size; }
    const VertexStream& operator[](Attribute attribute) const noexcept { return m_streams[index(attribute)]; }

private:
    static constexpr std::size_t index(Attribute attribute) noexcept { return static_cast<std::size_t>(attribute); }

    std::size_t m_size;
    std::array<VertexStream, kAttributeCount> m_streams{};
};

} // namespace core
