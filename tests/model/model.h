// SPDX-License-Identifier: BSD-2-Clause
// model.h: a plain per-sample model of every formula of the library, written only for the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "deinterlace.h"

// Loops over samples, rows, bands and blocks, as the formulas are worded: no word packing,
// nothing shared with the library. Arguments and limits are those of the library's calls.
namespace model {

// Kernels: whole groups, each group's sources read before its destination is written.
void bob_1row_8x(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t count);
void bob_1row_16x(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t count);
void bob_block_1row_8(const uint8_t* above, const uint8_t* below, uint8_t* dst);
void bob_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t stride);
void bob_block_16x8(const uint8_t* above, const uint8_t* below, uint8_t* dst, int32_t stride);
uint32_t calc_sad(const uint8_t* p, const uint8_t* q, int32_t rows, int32_t stride);
void fourtap_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                           int32_t stride);

// Groups a row kernel of `group` samples writes for `count`: the count is tested after each group.
int64_t row_groups(int32_t count, int group);

// Plane routines.
void bob(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t topField);
void block_field_sad(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                     int32_t height, int32_t topField, int32_t bob);
void block_frame_sad(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width,
                     int32_t height, int32_t topField, int32_t bob);
void block_pair(uint8_t* cur, uint8_t* partner, int32_t stride, int32_t width, int32_t height,
                int32_t topField, int32_t bob);

// Method 3003 on a luma plane: the frame measurement's blocks; static ones become the temporal
// average of `cur` and `ref`, moving ones the high-frequency rebuild clamped around it, fast ones
// (a sum past 4096) the 4-tap interpolator. Kept rows outside the plane are mirrored back
// inside, missing rows outside the rebuilt lines about the kept row beyond them (the edge row is
// never read); every read sees the planes as delivered (so `ref` may be `cur` itself).
void block_clamp(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width, int32_t height,
                 int32_t topField);
// Its chroma: the missing rows between two kept rows, over the columns line averaging writes, in
// the frame measurement's blocks of the chroma plane itself (no fast kind; the last band and a
// last block of 8 columns move): static ones become the temporal average, moving ones the line
// average clamped around it. Line averaging when `ref` is null.
void clamp_rows(uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t width, int32_t height,
                int32_t topField);

// The frame job.
void deinterlace_frame(const DeinterlaceParams& job);

// The methods the frame job spells out, as this model reads them; any other identifier leaves
// luma untouched and line-averages chroma.
enum class Luma { kUnchanged, kLineAverage, kFieldSad, kFrameSad, kPair, kClamp };
struct Method {
    int32_t id;
    Luma luma;
    bool two_tap;       // moving blocks of the block walks: the 2-tap average, else 4-tap
    bool clamp_chroma;  // chroma by clamp_rows against the reference's, else line-averaged
};
inline constexpr Method kMethodRows[] = {
    {0, Luma::kLineAverage, true, false},  {2002, Luma::kFieldSad, true, false},
    {2003, Luma::kFrameSad, true, false},  {2004, Luma::kFieldSad, false, false},
    {2005, Luma::kFrameSad, false, false}, {2006, Luma::kPair, false, false},
    {2007, Luma::kPair, true, false},      {2008, Luma::kUnchanged, true, false},
    {3003, Luma::kClamp, false, true},
};
// Their identifiers, in that order.
inline constexpr auto kMethods = [] {
    std::array<int32_t, std::size(kMethodRows)> ids{};
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = kMethodRows[i].id;
    return ids;
}();
// The row of `method`, or null.
const Method* find_method(int32_t method);
bool knows_method(int32_t method);

// Columns a line-averaged row of `width` samples is written over: [0, end).
int32_t bob_row_extent(int32_t width);

}  // namespace model
