// OBJ lines: the 16-character coordinate field, vertex lines and face lines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

inline constexpr std::size_t kCoordinateFieldLength = 16;
inline constexpr std::size_t kVertexLineLength = 54;
// Longest pair of face lines of one cell: 2 * ("f " + 3 * 10 digits + 2 spaces + CR LF).
inline constexpr std::size_t kMaxCellFacesLength = 2 * (2 + 3 * 10 + 2 + 2);

// Writes the coordinate field of v to out[0..15]: sign or space, d.ddddddddd, 'E', exponent sign,
// two exponent digits; the exact decimal value rounded to ten significant digits, ties to even.
// v must be finite.
void formatCoordinate(float v, char* out) noexcept;

// Writes the vertex line "v " X " " Y " " Z CR LF (kVertexLineLength bytes); returns its end.
// x, y and z must be finite.
char* formatVertexLine(float x, float y, float z, char* out) noexcept;

// Where the X, Y and Z fields of a vertex line start.
inline constexpr std::size_t kVertexX = 2;
inline constexpr std::size_t kVertexY = 19;
inline constexpr std::size_t kVertexZ = 36;

// Writes the rest of a vertex line around its three fields: "v ", the two spaces and CR LF.
inline void putVertexLineFrame(char* out) noexcept {
    out[0] = 'v';
    out[1] = ' ';
    out[kVertexY - 1] = ' ';
    out[kVertexZ - 1] = ' ';
    out[kVertexLineLength - 2] = '\r';
    out[kVertexLineLength - 1] = '\n';
}

// Writes the two face lines of each grid cell (r, c) of an image w pixels wide, for c from cBegin
// up to cEnd, "f A B C" and "f A C D", each ended by CR LF, with A = (r-1)*w+c, B = r*w+c,
// C = B+1, D = A+1; returns their end. out needs room for kMaxCellFacesLength bytes per cell plus
// kFaceCellsSlack: bytes past the returned end may be overwritten. Requires 1 <= r,
// 1 <= cBegin <= cEnd <= w and r*w+cEnd < 2^32.
char* formatFaceCells(std::int32_t r, std::int32_t cBegin, std::int32_t cEnd, std::int32_t w, char* out) noexcept;
inline constexpr std::size_t kFaceCellsSlack = 16;

} // namespace core
