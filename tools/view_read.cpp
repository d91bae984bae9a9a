// Reads a mesh file as the view does and prints what it took, for bench/view_read.sh:
//   seconds triangles fileTriangles vertices simplified peakRssMiB peakAnonMiB
// peakRss is the process's peak resident set (getrusage), which counts the pages of the mapped
// file; peakAnon leaves those out (resident minus shared pages, sampled every 2 ms).
//
// usage: view_read FILE [BUDGET]
#include "core/error.h"
#include "core/view_mesh.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Resident pages not backed by a file, in bytes.
long anonymousBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0, shared = 0;
    statm >> size >> resident >> shared;
    return (resident - shared) * sysconf(_SC_PAGESIZE);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: view_read FILE [BUDGET]\n");
        return 2;
    }
    core::ViewMeshOptions options;
    if (argc == 3) {
        options.triangleBudget = std::strtoull(argv[2], nullptr, 10);
    }
    std::atomic<bool> done{false};
    std::atomic<long> peakAnon{0};
    std::thread sampler([&] {
        while (!done.load()) {
            peakAnon.store(std::max(peakAnon.load(), anonymousBytes()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    try {
        const core::ViewMesh mesh = core::readViewMesh(argv[1], options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done = true;
        sampler.join();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%.3f %zu %llu %zu %d %.1f %.1f\n", seconds, mesh.triangleCount(),
                    static_cast<unsigned long long>(mesh.fileTriangles), mesh.vertexCount(), mesh.simplified ? 1 : 0,
                    static_cast<double>(usage.ru_maxrss) / 1024.0, static_cast<double>(peakAnon.load()) / 1048576.0);
        std::fprintf(stderr, "%s\n", core::viewTriangleText(mesh).c_str());
    } catch (const core::Error& error) {
        done = true;
        sampler.join();
        std::fprintf(stderr, "%s\n", error.explanation().c_str());
        status = 1;
    }
    return status;
}
