// The reference that terrafold-cli's --max-error is measured against: greedy insertion into a
// Delaunay triangulation, kept plain so that it is easy to believe. Start from the grid's four
// corners, and while some pixel lies more than E above or below the mesh, insert the worst one
// and restore the Delaunay property by edge flips.
//
// usage: greedy_reference HEIGHTS.f32 W H E [--obj OUT.obj]
//
// HEIGHTS.f32 holds W * H little-endian float32 heights, row after row; a pixel is one unit in
// x and y. Prints "points P triangles T seconds S", S being the triangulation alone (not the
// reading or writing).
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <queue>
#include <string>
#include <vector>

namespace {

// Exact incircle determinants need more than 64 bits once coordinates pass 2^14.
__extension__ typedef __int128 Wide;

struct Point {
    std::int32_t x;
    std::int32_t y;
};

// Vertices counter-clockwise (orient > 0); n[i] is the neighbour across the edge opposite v[i],
// -1 on the grid's border.
struct Triangle {
    std::int32_t v[3];
    std::int32_t n[3];
    std::uint32_t stamp;  // bumped on every change, so that older heap entries are skipped
    std::int32_t touched; // insertion that last changed it, to rescan it once
    Point worst;          // pixel with the largest error inside or on an edge, not a vertex
    double error;         // its error; 0 when there is no such pixel
};

struct Entry {
    double error;
    std::int32_t triangle;
    std::uint32_t stamp;
    bool operator<(const Entry& other) const { return error < other.error; }
};

std::int64_t orient(Point a, Point b, Point c) {
    return std::int64_t{b.x - a.x} * (c.y - a.y) - std::int64_t{b.y - a.y} * (c.x - a.x);
}

// > 0 when d lies strictly inside the circle through the counter-clockwise a, b, c.
Wide incircle(Point a, Point b, Point c, Point d) {
    const Wide adx = a.x - d.x, ady = a.y - d.y;
    const Wide bdx = b.x - d.x, bdy = b.y - d.y;
    const Wide cdx = c.x - d.x, cdy = c.y - d.y;
    const Wide alift = adx * adx + ady * ady;
    const Wide blift = bdx * bdx + bdy * bdy;
    const Wide clift = cdx * cdx + cdy * cdy;
    return alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) + clift * (adx * bdy - bdx * ady);
}

class Greedy {
public:
    Greedy(const std::vector<float>& heights, std::int32_t width, std::int32_t height, double maxError)
        : h_(heights), width_(width), maxError_(maxError) {
        points_ = {{0, 0}, {width - 1, 0}, {width - 1, height - 1}, {0, height - 1}};
        addTriangle(0, 1, 2, -1, 1, -1);
        addTriangle(0, 2, 3, -1, -1, 0);
        for (std::int32_t t = 0; t < 2; ++t) {
            rescan(t);
        }
    }

    void run() {
        while (!heap_.empty()) {
            const Entry top = heap_.top();
            heap_.pop();
            if (top.stamp != tris_[top.triangle].stamp) {
                continue; // the triangle changed since; its new scan has its own entry
            }
            if (top.error <= maxError_) {
                break;
            }
            insert(top.triangle);
        }
    }

    const std::vector<Point>& points() const { return points_; }
    const std::vector<Triangle>& triangles() const { return tris_; }
    float heightAt(Point p) const { return h_[static_cast<std::size_t>(p.y) * width_ + p.x]; }

private:
    std::int32_t addTriangle(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t na, std::int32_t nb,
                             std::int32_t nc) {
        tris_.push_back({{a, b, c}, {na, nb, nc}, 0, -1, {0, 0}, 0.0});
        return static_cast<std::int32_t>(tris_.size() - 1);
    }

    void set(std::int32_t t, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t na, std::int32_t nb,
             std::int32_t nc) {
        Triangle& tri = tris_[t];
        tri.v[0] = a;
        tri.v[1] = b;
        tri.v[2] = c;
        tri.n[0] = na;
        tri.n[1] = nb;
        tri.n[2] = nc;
        touch(t);
    }

    void touch(std::int32_t t) {
        if (tris_[t].touched != insertion_) {
            tris_[t].touched = insertion_;
            changed_.push_back(t);
        }
    }

    // Index in t of the vertex that is neither a nor b.
    std::int32_t opposite(std::int32_t t, std::int32_t a, std::int32_t b) const {
        const Triangle& tri = tris_[t];
        for (std::int32_t k = 0; k < 3; ++k) {
            if (tri.v[k] != a && tri.v[k] != b) {
                return k;
            }
        }
        std::fprintf(stderr, "greedy_reference: triangle %d has no edge %d-%d\n", t, a, b);
        std::abort();
    }

    // The neighbour u (if any) across edge a-b now sees `to` there.
    void relink(std::int32_t u, std::int32_t a, std::int32_t b, std::int32_t to) {
        if (u >= 0) {
            tris_[u].n[opposite(u, a, b)] = to;
        }
    }

    // Turns t so that its vertex k comes first.
    void rotate(std::int32_t t, std::int32_t k) {
        Triangle& tri = tris_[t];
        std::rotate(tri.v, tri.v + k, tri.v + 3);
        std::rotate(tri.n, tri.n + k, tri.n + 3);
    }

    void insert(std::int32_t t) {
        ++insertion_;
        changed_.clear();
        const Point q = tris_[t].worst;
        const auto p = static_cast<std::int32_t>(points_.size());
        points_.push_back(q);

        // On an edge when one edge function is zero (two would make it a vertex, never chosen).
        std::int32_t onEdge = -1;
        for (std::int32_t k = 0; k < 3; ++k) {
            const Triangle& tri = tris_[t];
            if (orient(points_[tri.v[(k + 1) % 3]], points_[tri.v[(k + 2) % 3]], q) == 0) {
                onEdge = k;
            }
        }
        std::vector<std::int32_t>& stack = stack_;
        stack.clear();
        if (onEdge < 0) {
            const Triangle old = tris_[t];
            const std::int32_t a = old.v[0], b = old.v[1], c = old.v[2];
            const std::int32_t t1 = addTriangle(p, c, a, old.n[1], -1, t);
            const std::int32_t t2 = addTriangle(p, a, b, old.n[2], t, t1);
            tris_[t1].n[1] = t2;
            set(t, p, b, c, old.n[0], t1, t2);
            touch(t1);
            touch(t2);
            relink(old.n[1], c, a, t1);
            relink(old.n[2], a, b, t2);
            stack = {t, t1, t2};
        } else {
            // t = (c, a, b) with q on a-b; u = (d, b, a) across it, if any. Each is cut in two.
            rotate(t, onEdge);
            const Triangle old = tris_[t];
            const std::int32_t c = old.v[0], a = old.v[1], b = old.v[2];
            const std::int32_t u = old.n[0];
            const std::int32_t tB = addTriangle(p, b, c, old.n[1], -1, -1);
            std::int32_t uB = -1;
            if (u >= 0) {
                rotate(u, opposite(u, a, b));
                const Triangle oldU = tris_[u];
                const std::int32_t d = oldU.v[0];
                uB = addTriangle(p, d, b, oldU.n[2], tB, u);
                set(u, p, a, d, oldU.n[1], uB, t);
                touch(uB);
                relink(oldU.n[2], d, b, uB);
                stack.push_back(u);
                stack.push_back(uB);
            }
            tris_[tB].n[1] = t;
            tris_[tB].n[2] = uB;
            set(t, p, c, a, old.n[2], u, tB);
            touch(tB);
            relink(old.n[1], b, c, tB);
            stack.push_back(t);
            stack.push_back(tB);
        }

        // Lawson's flips: every triangle on the stack has p first; check the edge facing it.
        while (!stack.empty()) {
            const std::int32_t s = stack.back();
            stack.pop_back();
            const Triangle ts = tris_[s];
            if (ts.v[0] != p) {
                std::fprintf(stderr, "greedy_reference: flip stack holds a triangle without the new point\n");
                std::abort();
            }
            const std::int32_t u = ts.n[0];
            if (u < 0) {
                continue;
            }
            const std::int32_t a = ts.v[1], b = ts.v[2];
            const std::int32_t k = opposite(u, a, b);
            const std::int32_t d = tris_[u].v[k];
            if (incircle(points_[p], points_[a], points_[b], points_[d]) <= 0) {
                continue;
            }
            rotate(u, k); // u = (d, b, a)
            const Triangle tu = tris_[u];
            const std::int32_t nAD = tu.n[1], nDB = tu.n[2];
            const std::int32_t nPA = ts.n[2], nBP = ts.n[1];
            set(s, p, a, d, nAD, u, nPA);
            set(u, p, d, b, nDB, nBP, s);
            relink(nAD, a, d, s);
            relink(nBP, b, p, u);
            stack.push_back(s);
            stack.push_back(u);
        }

        for (const std::int32_t c : changed_) {
            ++tris_[c].stamp;
            rescan(c);
        }
    }

    // Walks the triangle's bounding box with its three edge functions and keeps the pixel
    // farthest from its plane.
    void rescan(std::int32_t t) {
        Triangle& tri = tris_[t];
        const Point A = points_[tri.v[0]], B = points_[tri.v[1]], C = points_[tri.v[2]];
        const double za = heightAt(A), zb = heightAt(B), zc = heightAt(C);
        const auto area2 = static_cast<double>(orient(A, B, C));
        const double dzdx = ((zb - za) * (C.y - A.y) - (zc - za) * (B.y - A.y)) / area2;
        const double dzdy = ((zc - za) * (B.x - A.x) - (zb - za) * (C.x - A.x)) / area2;

        const std::int32_t x0 = std::min({A.x, B.x, C.x}), x1 = std::max({A.x, B.x, C.x});
        const std::int32_t y0 = std::min({A.y, B.y, C.y}), y1 = std::max({A.y, B.y, C.y});
        // orient(P, Q, (x, y)) grows by P.y - Q.y per step in x
        const std::int64_t stepA = B.y - C.y, stepB = C.y - A.y, stepC = A.y - B.y;
        tri.error = 0.0;
        for (std::int32_t y = y0; y <= y1; ++y) {
            std::int64_t wa = orient(B, C, {x0, y});
            std::int64_t wb = orient(C, A, {x0, y});
            std::int64_t wc = orient(A, B, {x0, y});
            const float* row = h_.data() + static_cast<std::size_t>(y) * width_;
            const double rowZ = za + dzdy * (y - A.y);
            for (std::int32_t x = x0; x <= x1; ++x, wa += stepA, wb += stepB, wc += stepC) {
                if (wa < 0 || wb < 0 || wc < 0) {
                    continue;
                }
                const double error = std::fabs(row[x] - (rowZ + dzdx * (x - A.x)));
                if (error > tri.error) {
                    const Point q{x, y};
                    if ((wa == 0 || wb == 0 || wc == 0) &&
                        ((q.x == A.x && q.y == A.y) || (q.x == B.x && q.y == B.y) || (q.x == C.x && q.y == C.y))) {
                        continue;
                    }
                    tri.error = error;
                    tri.worst = q;
                }
            }
        }
        // Only what may still be inserted goes on the heap.
        if (tri.error > maxError_) {
            heap_.push({tri.error, t, tri.stamp});
        }
    }

    const std::vector<float>& h_;
    std::int32_t width_;
    double maxError_;
    std::vector<Point> points_;
    std::vector<Triangle> tris_;
    std::priority_queue<Entry> heap_;
    std::int32_t insertion_ = 0;
    std::vector<std::int32_t> changed_;
    std::vector<std::int32_t> stack_;
};

bool readHeights(const char* path, std::size_t count, std::vector<float>& heights) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(count * 4);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        return false;
    }
    heights.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* b = bytes.data() + 4 * i;
        const std::uint32_t bits = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                   std::uint32_t{b[3]} << 24;
        heights[i] = std::bit_cast<float>(bits);
    }
    return true;
}

bool writeObj(const char* path, const Greedy& g) {
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        return false;
    }
    for (const Point& p : g.points()) {
        std::fprintf(f, "v %d %d %.9g\n", p.x, p.y, static_cast<double>(g.heightAt(p)));
    }
    for (const Triangle& t : g.triangles()) {
        std::fprintf(f, "f %d %d %d\n", t.v[0] + 1, t.v[1] + 1, t.v[2] + 1);
    }
    return std::fclose(f) == 0;
}

int usage() {
    std::fprintf(stderr, "usage: greedy_reference HEIGHTS.f32 W H E [--obj OUT.obj]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 7 && std::strcmp(argv[5], "--obj") == 0)) {
        return usage();
    }
    char* end = nullptr;
    const long width = std::strtol(argv[2], &end, 10);
    const bool widthOk = *end == '\0';
    const long height = std::strtol(argv[3], &end, 10);
    const bool heightOk = *end == '\0';
    const double maxError = std::strtod(argv[4], &end);
    if (!widthOk || !heightOk || *end != '\0' || width < 2 || height < 2 || width > 46340 || height > 46340 ||
        !(maxError >= 0)) {
        return usage();
    }
    std::vector<float> heights;
    if (!readHeights(argv[1], static_cast<std::size_t>(width) * static_cast<std::size_t>(height), heights)) {
        std::fprintf(stderr, "greedy_reference: %s is not %ld x %ld float32 heights\n", argv[1], width, height);
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    Greedy greedy(heights, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), maxError);
    greedy.run();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

    std::printf("points %zu triangles %zu seconds %.3f\n", greedy.points().size(), greedy.triangles().size(),
                seconds.count());
    if (argc == 7 && !writeObj(argv[6], greedy)) {
        std::fprintf(stderr, "greedy_reference: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
