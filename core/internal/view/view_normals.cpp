// Area-weighted vertex normals, and file normals brought to unit length.
#include "core/internal/view/view_normals.h"

#include <cmath>

namespace core {

namespace {

// Scales normal to unit length; false when it has none.
bool normalise(float* normal) noexcept {
    // In double the squares of finite floats neither overflow nor vanish to zero.
    const double length =
        std::sqrt(double(normal[0]) * normal[0] + double(normal[1]) * normal[1] + double(normal[2]) * normal[2]);
    // The negated test also rejects NaN; normal is left untouched on failure.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        normal[k] = static_cast<float>(normal[k] / length);
    }
    return true;
}

} // namespace

// Sums the cross products of the triangles around each vertex, then scales every sum to unit
// length. The indices are not checked here: each must be below positions.size() / 3.
std::vector<float> areaWeightedNormals(std::span<const float> positions, std::span<const std::uint32_t> indices) {
    std::vector<double> sums(positions.size(), 0.0);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const float* a = &positions[3 * std::size_t{indices[t]}];
        const float* b = &positions[3 * std::size_t{indices[t + 1]}];
        const float* c = &positions[3 * std::size_t{indices[t + 2]}];
        const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double ac[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        // Twice the triangle's area along its normal: larger triangles weigh more.
        const double cross[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                                 ab[0] * ac[1] - ab[1] * ac[0]};
        // The cross product is added unscaled: legs of 2 and 3 at a right angle give it length 6,
        // twice the area of 3.
        for (int corner = 0; corner < 3; ++corner) {
            double* sum = &sums[3 * std::size_t{indices[t + corner]}];
            sum[0] += cross[0];
            sum[1] += cross[1];
            sum[2] += cross[2];
        }
    }
    std::vector<float> normals(positions.size());
    for (std::size_t v = 0; v + 2 < sums.size(); v += 3) {
        const double length = std::sqrt(sums[v] * sums[v] + sums[v + 1] * sums[v + 1] + sums[v + 2] * sums[v + 2]);
        if (length > 0.0 && std::isfinite(length)) {
            for (int k = 0; k < 3; ++k) {
                normals[v + k] = static_cast<float>(sums[v + k] / length);
            }
        } else {
            // A vertex in no triangle, or only in ones without area, gets +z; x and y are already
            // zero, so the result still has unit length.
            normals[v + 2] = 1.0f;
        }
    }
    return normals;
}

// Works in place and expects normals and positions to describe the same vertices in the same
// order, since a replacement is copied from the same offset.
void makeUnitNormals(std::vector<float>& normals, std::span<const float> positions,
                     std::span<const std::uint32_t> indices) {
    std::vector<float> computed; // made at the first normal that needs it
    for (std::size_t v = 0; v + 2 < normals.size(); v += 3) {
        if (normalise(&normals[v])) {
            continue;
        }
        // Emptiness marks that the fallback is not made yet, so a file whose normals are all
        // usable never pays for it.
        if (computed.empty()) {
            computed = areaWeightedNormals(positions, indices);
        }
        for (int k = 0; k < 3; ++k) {
            normals[v + k] = computed[v + k];
        }
    }
}

} // namespace core
