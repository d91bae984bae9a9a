#!/usr/bin/python3
"""Checks a mesh that greedy_reference wrote (--obj) against its heights, by brute force and
without any of its code: the mesh must tile the grid's rectangle with counter-clockwise
triangles on grid points, be Delaunay (no vertex strictly inside a triangle's circumcircle) and
leave no pixel farther than E from it. Prints the figures; exits 1 when a check fails.

--flip-one first flips one edge whose flip breaks the Delaunay property, to show that the
check sees it (the caller then expects a failure).

usage: bench/check_greedy_mesh.py HEIGHTS.f32 W H E MESH.obj [--flip-one]
"""
import argparse
import sys

import numpy as np


def load_obj(path):
    vertices, faces = [], []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "v":
                vertices.append([float(v) for v in fields[1:4]])
            elif fields[0] == "f":
                faces.append([int(i) - 1 for i in fields[1:4]])
    return np.array(vertices, dtype=np.float64), np.array(faces, dtype=np.int64)


def orient(ax, ay, bx, by, cx, cy):
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)


def incircle(a, b, c, d):
    """> 0 where d is strictly inside the circle through counter-clockwise a, b, c (exact in int64
    while coordinates stay below 2^14)."""
    adx, ady = a[0] - d[0], a[1] - d[1]
    bdx, bdy = b[0] - d[0], b[1] - d[1]
    cdx, cdy = c[0] - d[0], c[1] - d[1]
    return ((adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
            (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady))


def flip_one(xy, faces):
    """Flips the first interior edge whose two triangles form a convex quad with the far vertex
    strictly outside the circle: afterwards that vertex is inside one of the new circles."""
    owner = {}
    for t, (a, b, c) in enumerate(faces):
        for u, v in ((a, b), (b, c), (c, a)):
            owner[(u, v)] = t
    for (a, b), t in owner.items():
        s = owner.get((b, a))
        if s is None:
            continue
        c = next(v for v in faces[t] if v not in (a, b))
        d = next(v for v in faces[s] if v not in (a, b))
        if incircle(xy[a], xy[b], xy[c], xy[d]) >= 0:
            continue
        if orient(*xy[c], *xy[a], *xy[d]) > 0 and orient(*xy[c], *xy[d], *xy[b]) > 0:
            faces[t] = (c, a, d)
            faces[s] = (c, d, b)
            return True
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("heights")
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("max_error", type=float)
    parser.add_argument("mesh")
    parser.add_argument("--flip-one", action="store_true")
    args = parser.parse_args()
    W, H = args.width, args.height
    if max(W, H) >= 1 << 14:
        sys.exit("grids of 2^14 pixels or more overflow the int64 incircle test")

    heights = np.fromfile(args.heights, dtype="<f4").astype(np.float64)
    if heights.size != W * H:
        sys.exit(f"{args.heights} holds {heights.size} heights, not {W} x {H}")
    heights = heights.reshape(H, W)
    vertices, faces = load_obj(args.mesh)
    failures = []

    # Vertices: distinct grid points carrying their pixel's height.
    xy = np.rint(vertices[:, :2]).astype(np.int64)
    if not np.array_equal(xy, vertices[:, :2]):
        failures.append("a vertex is off the grid")
    if xy[:, 0].min() < 0 or xy[:, 0].max() >= W or xy[:, 1].min() < 0 or xy[:, 1].max() >= H:
        sys.exit("FAIL: a vertex lies outside the grid")
    if len(np.unique(xy[:, 1] * W + xy[:, 0])) != len(xy):
        failures.append("two vertices share a grid point")
    if not np.array_equal(vertices[:, 2].astype(np.float32), heights[xy[:, 1], xy[:, 0]].astype(np.float32)):
        failures.append("a vertex does not carry its pixel's height")
    # the float32 itself rather than its 9-digit decimal, so that a vertex's pixel is met exactly
    z = heights[xy[:, 1], xy[:, 0]]

    if args.flip_one and not flip_one(xy, faces):
        sys.exit("no edge to flip")

    # Triangles: counter-clockwise, together exactly the rectangle, each edge shared by at most two.
    a, b, c = xy[faces[:, 0]], xy[faces[:, 1]], xy[faces[:, 2]]
    area2 = orient(a[:, 0], a[:, 1], b[:, 0], b[:, 1], c[:, 0], c[:, 1])
    if (area2 <= 0).any():
        failures.append(f"{int((area2 <= 0).sum())} triangles are not counter-clockwise")
    if area2.sum() != 2 * (W - 1) * (H - 1):
        failures.append(f"the triangles cover {area2.sum() / 2} square units, not {(W - 1) * (H - 1)}")
    directed = np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 0]]])
    if len(np.unique(directed, axis=0)) != len(directed):
        failures.append("an edge is used twice in the same direction")

    # Every pixel: the triangles holding it (inside or on an edge) and its distance to each plane.
    gy, gx = np.mgrid[0:H, 0:W].astype(np.int64)
    covered = np.zeros((H, W), dtype=np.int64)
    error = np.zeros((H, W))
    for (ax, ay), (bx, by), (cx, cy), (ia, ib, ic), s in zip(a, b, c, faces, area2):
        if s <= 0:
            continue
        x0, x1 = min(ax, bx, cx), max(ax, bx, cx) + 1
        y0, y1 = min(ay, by, cy), max(ay, by, cy) + 1
        px, py = gx[y0:y1, x0:x1], gy[y0:y1, x0:x1]
        wa = orient(bx, by, cx, cy, px, py)
        wb = orient(cx, cy, ax, ay, px, py)
        wc = orient(ax, ay, bx, by, px, py)
        inside = (wa >= 0) & (wb >= 0) & (wc >= 0)
        e = np.abs(heights[y0:y1, x0:x1] - (wa * z[ia] + wb * z[ib] + wc * z[ic]) / s)
        covered[y0:y1, x0:x1] += inside
        error[y0:y1, x0:x1] = np.where(inside, np.maximum(error[y0:y1, x0:x1], e), error[y0:y1, x0:x1])
    uncovered = int((covered == 0).sum())
    if uncovered:
        failures.append(f"{uncovered} pixels lie in no triangle")
    worst = float(error.max())
    # Planes are evaluated in doubles here and there, by different formulas: E = 0 gets some slack.
    slack = 1e-9 * (1.0 + np.abs(heights).max())
    if worst > args.max_error + slack:
        y, x = np.unravel_index(np.argmax(error), error.shape)
        failures.append(f"pixel ({x}, {y}) is {worst:.6g} from the mesh, more than {args.max_error}")

    # Delaunay: every triangle against the vertices in its circle's bounding box (widened by a
    # pixel against rounding), the exact test deciding.
    vertex_at = np.full((H, W), -1, dtype=np.int64)
    vertex_at[xy[:, 1], xy[:, 0]] = np.arange(len(xy))
    violations = 0
    for p, q, r, s in zip(a, b, c, area2):
        if s <= 0:
            continue
        (px, py), (qx, qy), (rx, ry) = p.astype(np.float64), q.astype(np.float64), r.astype(np.float64)
        d = 2.0 * s
        ux = ((px * px + py * py) * (qy - ry) + (qx * qx + qy * qy) * (ry - py) + (rx * rx + ry * ry) * (py - qy)) / d
        uy = ((px * px + py * py) * (rx - qx) + (qx * qx + qy * qy) * (px - rx) + (rx * rx + ry * ry) * (qx - px)) / d
        radius = np.hypot(px - ux, py - uy) + 1.0
        x0, x1 = max(0, int(np.floor(ux - radius))), min(W, int(np.ceil(ux + radius)) + 1)
        y0, y1 = max(0, int(np.floor(uy - radius))), min(H, int(np.ceil(uy + radius)) + 1)
        near = vertex_at[y0:y1, x0:x1]
        near = xy[near[near >= 0]]
        violations += int((incircle(p, q, r, near.T) > 0).sum())
    if violations:
        failures.append(f"{violations} (vertex, triangle) pairs have the vertex strictly inside the circle")

    print(f"points {len(xy)} triangles {len(faces)} max error {worst:.6g} (E {args.max_error:g}) "
          f"uncovered pixels {uncovered} Delaunay violations {violations}: {'FAIL' if failures else 'ok'}")
    for failure in failures:
        print("  " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
