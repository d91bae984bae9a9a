// Mesh options: the combinations that cannot make a mesh.
#include "core/mesh_options.h"

#include "core/generation.h"
#include "core/internal/mesh/number_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace core {

// Tests the mesh options against the surface, its extent and each other, and returns the message
// for the first rule broken, or an empty string when all hold. Order counts: the thickness is
// known to be finite and not negative before it is subtracted from a radius, and a missing seam or
// pole is reported before the relief's depth. Zero stands for an option not given, so it passes
// the range tests.
std::string meshOptionsProblem(const GenerationParams& params) {
    const MeshOptions& mesh = params.Mesh;
    const bool curved = params.SurfType == Cylinder || params.SurfType == Sphere;
    // Hmin may be the larger of the two, so the lower end is picked here: radius 10 with heights 5
    // and -3 gives lowest -3 and lowestRadius 7.
    const double lowest = std::min(params.Hmin, params.Hmax);
    const double lowestRadius = params.R + lowest;
    if (!std::isfinite(mesh.solid) || mesh.solid < 0.0) {
        return "--solid must be a number above 0 (got " + numberText(mesh.solid) + ")";
    }
    if (mesh.maxError != 0.0 && mesh.maxTriangles != 0) {
        return "--max-error and --max-triangles do not go together: give the error or the number of triangles";
    }
    // NaN differs from 0.0, so it enters this test, where isfinite turns it away along with
    // infinities and negatives.
    if (mesh.maxError != 0.0 && !(std::isfinite(mesh.maxError) && mesh.maxError > 0.0)) {
        return "--max-error must be a number above 0 (got " + numberText(mesh.maxError) + ")";
    }
    if (mesh.simplified() && params.Raster.noDataHoles) {
        return "--nodata hole does not go with --max-error or --max-triangles: a simplified mesh has no holes";
    }
    if (mesh.weld) {
        if (!curved) {
            return "--weld has nothing to join on a plane: it joins the seam of a full turn (--u 360 on a cylinder "
                   "or sphere) and the poles of a sphere with --v 180";
        }
        if (params.SurfType == Cylinder && params.U != 360) {
            return "--weld needs --u 360 on a cylinder: with --u " + std::to_string(params.U) +
                   " its sides do not meet";
        }
        // One closed direction is enough on a sphere, so this fails only when both are open: 360
        // by 90 passes on its seam, 90 by 180 on its poles.
        if (params.SurfType == Sphere && params.U != 360 && params.V != 180) {
            return "--weld needs --u 360 or --v 180 on a sphere: with --u " + std::to_string(params.U) + " and --v " +
                   std::to_string(params.V) + " neither its sides nor its poles meet";
        }
        if (!params.Raster.zScale && lowestRadius <= 0.0) {
            return "--weld needs the relief off the axis: its lowest point lies at radius " + numberText(lowestRadius) +
                   " (--radius " + std::to_string(params.R) + " plus the lowest height " + numberText(lowest) + ")";
        }
    }
    if (mesh.solid > 0.0) {
        if (params.U == 0 || params.V == 0) {
            return "--solid needs --u and --v above 0: a relief without extent encloses nothing";
        }
        // With lowestRadius 7, a thickness of 6.5 leaves an inner radius of 0.5 and passes, while
        // 7 leaves 0 and is refused.
        if (curved && !params.Raster.zScale && lowestRadius - mesh.solid <= 0.0) {
            return "--solid " + numberText(mesh.solid) + " puts the inner surface at radius " +
                   numberText(lowestRadius - mesh.solid) + " (--radius " + std::to_string(params.R) +
                   " plus the lowest height " + numberText(lowest) + ", less " + numberText(mesh.solid) +
                   "); it must be above 0";
        }
        if (params.SurfType == Sphere && params.V == 180 && !mesh.weld) {
            return "--solid on a sphere with --v 180 needs --weld: each pole row would become a wall without area";
        }
    }
    return {};
}

} // namespace core
