// One generation run: parameters, stage codes and the entry point shared by every front end.
#pragma once

#include "core/height_source.h"
#include "core/mesh_options.h"
#include "core/surface_code.h"

#include <cstdint>
#include <optional>
#include <string>

namespace core {

enum StageCode : std::int32_t {
    StageNone = 0,
    StageExtrema = 1,
    StageVertices = 2,
    StageFaces = 3,
    StageFinished = 4,
};

// The text a display shows for a stage, or nullptr for StageNone and unknown codes.
const char* stageText(std::int32_t stage) noexcept;

// The part of a raster a run meshes: columns x .. x + width - 1 of rows y .. y + height - 1.
struct RasterRegion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// How a run reads its heights beyond the BMP's rules; the defaults change nothing.
struct RasterOptions {
    std::int32_t band = 0;              // 0: the only band, or the colour of an 8-bit RGB(A) raster
    std::optional<double> zScale;       // height = Hmin + zScale * value, instead of Hmin..Hmax
    bool noDataHoles = false;           // leave out the triangles at pixels without data
    std::optional<RasterRegion> region; // only this part, placed as in the whole raster

    bool any() const noexcept { return band != 0 || zScale || noDataHoles || region; }
};

struct GenerationParams {
    std::string FileName;
    std::int32_t U = 1000;
    std::int32_t V = 1000;
    std::int32_t Hmin = -10;
    std::int32_t Hmax = 100;
    std::int32_t R = 100;
    std::int32_t SurfType = Plane;
    // Where to write the mesh; empty means the image path with its extension replaced by the
    // format's (".obj").
    std::string OutputPath;
    // Every run writes the mesh beside the output path and puts it there only once it is
    // complete, so a file already at that path stays as it was when the run fails or is stopped.
    // Where there was none, a failed run leaves an empty file unless this is set, when it leaves
    // nothing behind.
    bool ReplaceWhenComplete = false;
    // The format, attributes, shape and simplification of the mesh; the defaults write the exact OBJ.
    MeshOptions Mesh;
    RasterOptions Raster;
};

// Stage and fraction of the current pass; written by the run, read by its observer.
struct RunProgress {
    std::int32_t Stage = StageNone;
    float Progress = 0.0f;
};

// The progress of a pass over an image height rows high once rowsDone rows are done: the
// quotient rounded to float.
float rowProgress(std::int32_t rowsDone, std::int32_t height) noexcept;

// The percentage a display shows for a progress fraction: the integer nearest to 100 * progress,
// halves to the even neighbour, within 0 to 100.
int percentOf(float progress) noexcept;

// Rows of the current pass that were completed one after another: those with progress
// numerators first, first + 1, ..., first + count - 1, of an image height rows high. The run
// hands over at most kMaxRowsPerBatch rows at once, so that a display serving them in one go
// never stays busy for long.
struct RowBatch {
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::int32_t height = 0;
};
inline constexpr std::int32_t kMaxRowsPerBatch = 256;

// Shows each row of rows in turn: sets progress.Progress to the row's value, then calls show().
// Every display that takes rows in batches shows them through this.
template <typename Show>
void forEachRow(RunProgress& progress, const RowBatch& rows, Show&& show) {
    for (std::int32_t i = 0; i < rows.count; ++i) {
        progress.Progress = rowProgress(rows.first + i, rows.height);
        show();
    }
}

// Called by the run after every image row of each pass and once at the end, with the
// progress already updated; the run goes on when it returns and fails with what it throws.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void afterRow() = 0;

    // Several rows of the current pass at once, each to be shown by itself; by default through
    // afterRow. Leaves progress at the last row.
    virtual void afterRows(RunProgress& progress, const RowBatch& rows) {
        forEachRow(progress, rows, [this] { afterRow(); });
    }
};

// What a run wrote: its triangles and, for a simplified mesh, the largest distance of a pixel
// from it.
struct RunSummary {
    std::uint64_t triangles = 0;
    double maxError = 0.0;
};

// Turns params.FileName into a mesh file (the exact OBJ unless params.Mesh asks for more), updating progress and
// calling observer as it goes. Throws core::Error (ImageError, OutputError, ArithmeticError, or Error for lack of
// memory); the output file is closed before the exception leaves.
RunSummary runGeneration(const GenerationParams& params, RunProgress& progress, RunObserver& observer);

// The same, opening an image that is not a BMP with openRaster (a file whose name ends in ".bmp",
// that starts with "BM" or that is empty is a BMP).
RunSummary runGeneration(const GenerationParams& params, RunProgress& progress, RunObserver& observer,
                         const HeightSourceOpener& openRaster);

// Whether the core's own decoder reads path: a name ending in ".bmp" (any case), a file that
// starts with "BM", or an empty one. Any other image needs a raster opener.
bool isBmpFile(const std::string& path);

// The output path for a source path: its extension replaced by extension, or extension appended.
std::string outputPathFor(const std::string& sourcePath, const char* extension = ".obj");

// Where the run of params writes its mesh: params.OutputPath, or else the output path for
// params.FileName with the extension of params.Mesh.format.
std::string outputPathOf(const GenerationParams& params);

// Why path cannot be the image of a run ("No such file", "Is a folder, not an image file", "Not a
// regular file", or the system's text), or an empty text for an existing regular file. Only such a
// file starts a run: a mistyped name must not leave an empty mesh behind, and a FIFO or a device
// must not block it.
std::string imageFileProblem(const std::string& path);

// One spelling for every path that names the same output file (through "..", "." or links of
// the folders that exist), so that two runs on one file can be told apart from two files.
std::string outputFileKey(const std::string& outputPath);

} // namespace core
