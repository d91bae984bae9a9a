// The faces that close a relief into a solid, one rule for the full grid and the simplified mesh:
// a wall under every open edge of the relief, and a flat base or an inner surface under it.
#pragma once

namespace core {

// Calls visit with the triangles of the wall under the relief's edge p -> q (open side toward the
// viewer), pBase and qBase standing under p and q, facing out; a flat base adds the triangle from
// its middle to the wall's foot.
template <typename Index, typename Visit>
void visitWall(Index p, Index q, Index pBase, Index qBase, const Index* middle, Visit&& visit) {
    visit(p, q, qBase);
    visit(p, qBase, pBase);
    if (middle != nullptr) {
        visit(*middle, pBase, qBase);
    }
}

// Calls visit with the inner surface's copy of relief triangle a, b, c, facing the other way;
// under(v) is the inner vertex under relief vertex v.
template <typename Index, typename Under, typename Visit>
void visitInner(Index a, Index b, Index c, Under&& under, Visit&& visit) {
    visit(under(a), under(c), under(b));
}

} // namespace core
