// Surface mappings: a pixel's base coordinates laid on a plane, a cylinder or a sphere segment.
#include "core/internal/grid/surface.h"

#include <cmath>
#include <cstddef>

namespace core {

namespace {

// The result is a float on purpose: callers widen it again, so cosine and sine are taken of the
// rounded angle, and keeping the extended product would change vertices.
float angleOf(float degrees, long double degToRad) {
    return static_cast<float>(static_cast<long double>(degrees) * degToRad);
}

float radiusOf(std::int32_t r, float bz) {
    return static_cast<float>(static_cast<long double>(r) + static_cast<long double>(bz));
}

// Latitude in radians: ((-V) * 0.5 + by) * DegToRad, rounded once.
float latitudeOf(std::int32_t v, float by, long double degToRad) {
    // -V is an integer negation; V never reaches INT32_MIN in a run (its range starts at 0).
    const long double negV = -static_cast<long double>(v);
    // Half of V centres the segment on the equator: with V = 90, by = 0 gives -45 degrees, by = 45
    // gives 0 and by = 90 gives 45.
    return static_cast<float>((negV * 0.5L + static_cast<long double>(by)) * degToRad);
}

// The axis is Z: angle 0 lies on +X, and by passes through as the height.
TNode cylinderNode(long double cosA, long double sinA, float rho, float by) {
    return TNode{static_cast<float>(cosA * rho), static_cast<float>(sinA * rho), by};
}

// The circle of latitude has radius cosB * rho, which stays unrounded until it is multiplied by
// the column's cosine or sine.
TNode sphereNode(long double cosA, long double sinA, long double cosB, long double sinB, float rho) {
    const long double ring = cosB * rho;
    return TNode{static_cast<float>(ring * cosA), static_cast<float>(ring * sinA), static_cast<float>(sinB * rho)};
}

} // namespace

void mapPlaneRow(const MappedRow& row, const float* bz, NodesOut out) {
    for (std::size_t x = 0; x < row.count; ++x) {
        out[x] = TNode{row.bx[x], row.by, bz[x]};
    }
}

void mapCylinderRow(const MappedRow& row, const float* bz, NodesOut out) {
    for (std::size_t x = 0; x < row.count; ++x) {
        out[x] = cylinderNode(row.cosA[x], row.sinA[x], radiusOf(row.r, bz[x]), row.by);
    }
}

void mapSphereRow(const MappedRow& row, const float* bz, NodesOut out) {
    // Held as long double so that std::cos and std::sin run in extended precision on the rounded
    // latitude.
    const long double b = latitudeOf(row.v, row.by, row.degToRad);
    const long double cosB = std::cos(b);
    const long double sinB = std::sin(b);
    for (std::size_t x = 0; x < row.count; ++x) {
        out[x] = sphereNode(row.cosA[x], row.sinA[x], cosB, sinB, radiusOf(row.r, bz[x]));
    }
}

RowMapper::RowMapper(std::int32_t surfType, std::int32_t r, std::int32_t v, const std::vector<float>& bx,
                     long double degToRad)
    : m_surface(surfaceRow(surfType)), m_r(r), m_v(v), m_degToRad(degToRad), m_bx(bx) {
    // Other surfaces leave both tables empty, so their row functions must not read cosA or sinA.
    if (m_surface != nullptr && m_surface->usesRadius) {
        m_cosA.resize(bx.size());
        m_sinA.resize(bx.size());
        for (std::size_t x = 0; x < bx.size(); ++x) {
            const long double a = angleOf(bx[x], degToRad);
            m_cosA[x] = std::cos(a);
            m_sinA[x] = std::sin(a);
        }
    }
}

void RowMapper::mapRow(float by, const float* bz, TNode* out) const {
    mapRow(by, bz, NodesOut{reinterpret_cast<char*>(out), sizeof(TNode)});
}

void RowMapper::mapRow(float by, const float* bz, NodesOut out) const {
    // An unknown surface code still fills the whole row, without reading bz.
    if (m_surface == nullptr) {
        for (std::size_t x = 0; x < m_bx.size(); ++x) {
            out[x] = TNode{};
        }
        return;
    }
    // The count comes from m_bx now, but the tables were sized in the constructor: bx must not
    // change in between.
    m_surface->mapRow({m_bx.data(), m_bx.size(), by, m_cosA.data(), m_sinA.data(), m_r, m_v, m_degToRad}, bz, out);
}

} // namespace core
