// SPDX-License-Identifier: BSD-2-Clause
// steps.h: what a back end provides, as concepts; the kernels and walks are written over them.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace deint {

// The rows one missing line of method 3003 reads, each at the line's first column. Rows outside
// the plane are already mirrored back inside; `t*` are temporal averages avg(ref, cur) of rows
// of the missing field, taken before anything was written, and `n` is the line itself as
// delivered (read before `dst`, which may be the same row, is written).
struct ClampRows {
    const uint8_t* above3;  // kept row three rows up (mirrored); the high-frequency centre only
    const uint8_t* above;   // kept rows next to the line
    const uint8_t* below;
    const uint8_t* below3;
    const uint8_t* ref;  // the reference's line and its kept rows
    const uint8_t* ref_above;
    const uint8_t* ref_below;
    const uint8_t* n;
    const uint8_t* t_up4;  // temporal averages of the missing rows 4 and 2 up, the line, 2 and 4
    const uint8_t* t_up2;  // down (t_up4 and t_down4: the high-frequency centre only)
    const uint8_t* t;
    const uint8_t* t_down2;
    const uint8_t* t_down4;
    uint8_t* dst;
};

// How the block walks measure whether the blocks of a band move (plane/measure.h), named by
// each back end as its kMeasure: the strategy that suits its steps, and with it how many blocks
// a band decides at once and whether a rebuilt run fetches the next band's rows.
enum class MeasureBy {
    // Block after block, a pair of rows at a time, the threshold tested after each pair (word
    // back ends).
    kPairs,
    // Block after block, the first rows alone and the rest reduced to one sum once (vector lanes
    // that pay for each reduction: sad16_rows).
    kReducedOnce,
    // Row by row across a stretch of blocks, one sum per block, each row read as one stream
    // (sad16_row). The frame measurements then decide 256 blocks at once instead of 64, a
    // rebuilt 2-tap run fetches the same columns of the next band, and method 3003 measures its
    // bands this way too.
    kRows,
};

// Optional steps, each replacing a composition of the required ones with the same bytes. The
// walks take a step where its concept holds (plane/); a back end that offers one asserts the
// concept beside its steps, so that a misspelt step fails to compile instead of taking the slow
// path.

// A run of `groups` 4-tap groups of sixteen along a row.
template <class S>
concept HasFourTap16Run = requires(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer,
                                   int64_t groups) {
    S::fourtap16_run(a, b, d, outer, groups);
};

// acc + the SAD of two rows of sixteen.
template <class S>
concept HasSad16x2 = requires(const uint8_t* p, const uint8_t* q, uint32_t acc) {
    { S::sad16x2(p, q, p, q, acc) } -> std::same_as<uint32_t>;
};

// acc + the SAD of `rows` rows of sixteen, `step` bytes apart, reduced to one sum once.
template <class S>
concept HasSad16Rows = requires(const uint8_t* p, const uint8_t* q, ptrdiff_t step, int rows,
                                uint32_t acc) {
    { S::sad16_rows(p, q, step, rows, acc) } -> std::same_as<uint32_t>;
};

// sums[k] += the SAD of block k (sixteen samples at p + 16k and q + 16k) along one row.
template <class S>
concept HasSad16Row = requires(const uint8_t* p, const uint8_t* q, int64_t blocks, uint32_t* sums) {
    S::sad16_row(p, q, blocks, sums);
};

// `lines` consecutive 4-tap lines of one 16-wide block, top down, the first at above + stride.
template <class S>
concept HasFourTap16Column = requires(uint8_t* above, ptrdiff_t stride, int32_t lines) {
    S::fourtap16_column(above, stride, lines);
};

// The steps of a back end (WordSteps<P> over word primitives, or a vector back end's own
// Steps). Every step reads its sources before it writes its destination; where a wide form
// could change the bytes of overlapping buffers, the step keeps the kernels' group order
// (kernels/overlap.h). A back end names its policies too: none is inferred from the steps it
// happens to have.
template <class S>
concept BackendSteps = requires(const uint8_t* a, const uint8_t* b, uint8_t* d, ptrdiff_t outer,
                                int64_t groups, uint32_t acc, const ClampRows& rows) {
    { S::kName } -> std::convertible_to<const char*>;  // the ISA name: swar, armv6, sse2, ...
    S::avg4(a, b, d);                                  // one word: d = avg(a, b), 4 samples
    S::avg8(a, b, d);                                  // one group of 8 samples
    S::avg16(a, b, d);                                 // one group of 16 samples
    S::avg16_run(a, b, d, groups);  // `groups` (>= 1) groups of 16, ascending addresses
    { S::sad16(a, b, acc) } -> std::same_as<uint32_t>;  // acc + SAD of 16 samples
    S::fourtap16(a, b, d, outer);  // 16 samples of the 4-tap, outer rows at -outer / +outer
    S::prefetch(a);                // a prefetch hint; never faults
    // Method 3003's moving samples, `groups` words of four from each row's first column: the
    // luma's high-frequency centre, and the chroma's line average, each clamped.
    S::clamp_moving_run(rows, groups);
    S::clamp_chroma_run(rows, groups);
    // The block measurement (MeasureBy), with the step its strategy needs.
    { S::kMeasure } -> std::convertible_to<MeasureBy>;
    requires S::kMeasure != MeasureBy::kRows || HasSad16Row<S>;
    requires S::kMeasure != MeasureBy::kReducedOnce || HasSad16Rows<S>;
    // Whether the walks add row prefetch hints (plane/rows.h): on x86 they pay for themselves
    // on cold planes; on ARM each hint is an executed instruction that the steps' own pld
    // already covers.
    { S::kPrefetchRows } -> std::convertible_to<bool>;
};

// S::kPrefetchRows (true): the walks add row prefetch hints (plane/rows.h).
template <class S>
concept PrefetchesRows = requires {
    requires S::kPrefetchRows;
};

// The word primitives that WordSteps<P> (kernels/word_steps.h) and method 3003's word form
// (kernels/clamp_words.h) are written over, named after the ARM media instructions they are on
// ARMv6 (armv6::Primitives) and exact portable C++ of the same bits elsewhere
// (swar::Primitives). Per byte unless said: u/s unsigned or signed lanes, h halving, q
// saturating.
template <class P>
concept WordPrimitives = requires(const uint8_t* p, const uint8_t*& cursor, uint8_t* d,
                                  uint8_t*& d_cursor, ptrdiff_t step, uint32_t a, uint32_t b,
                                  uint32_t x, uint32_t y, uint32_t& out_a, uint32_t& out_b,
                                  const typename P::Quad& quad) {
    { P::kName } -> std::convertible_to<const char*>;
    requires std::same_as<decltype(P::Quad::w), uint32_t[4]>;  // sixteen samples, four words
    // Memory: a word; a word, then the pointer stepped; four words (in register set 0 or 1,
    // which a back end with fixed-register block moves uses), then or without the pointer
    // stepped past them; a prefetch hint.
    { P::load(p) } -> std::same_as<uint32_t>;
    P::store(d, a);
    { P::load_step(cursor, step) } -> std::same_as<uint32_t>;
    P::store_step(d_cursor, step, a);
    { P::template load4<0>(p) } -> std::same_as<typename P::Quad>;
    { P::template load4<1>(p) } -> std::same_as<typename P::Quad>;
    { P::template load4_advance<0>(cursor) } -> std::same_as<typename P::Quad>;
    { P::template load4_advance<1>(cursor) } -> std::same_as<typename P::Quad>;
    P::store4(d, quad);
    P::store4_advance(d_cursor, quad);
    P::prefetch(p);
    // Averages, differences and sums: (a + b) >> 1, (a - b) >> 1 as a signed byte, signed
    // (a + b) >> 1, signed a + b saturated, a - b saturated to 0, a + b saturated to 255,
    // b + sum |a - b| over the four bytes (with acc x).
    { P::uhadd8(a, b) } -> std::same_as<uint32_t>;
    { P::uhsub8(a, b) } -> std::same_as<uint32_t>;
    { P::shadd8(a, b) } -> std::same_as<uint32_t>;
    { P::qadd8(a, b) } -> std::same_as<uint32_t>;
    { P::uqsub8(a, b) } -> std::same_as<uint32_t>;
    { P::uqadd8(a, b) } -> std::same_as<uint32_t>;
    { P::usada8(a, b, x) } -> std::same_as<uint32_t>;
    // Selections: max, min, both at once, a >= b ? x : y.
    { P::umax8(a, b) } -> std::same_as<uint32_t>;
    { P::umin8(a, b) } -> std::same_as<uint32_t>;
    P::umaxmin8(a, b, out_a, out_b);
    { P::select_ge8(a, b, x, y) } -> std::same_as<uint32_t>;
    // 16-bit lanes: bytes 0 and 2 (or 1 and 3: _odd) as lanes, alone or added to lanes;
    // a - b clamped to 0 .. 2^14 - 1; and a * b + acc on the whole word.
    { P::uxtb16(a) } -> std::same_as<uint32_t>;
    { P::uxtab16(a, b) } -> std::same_as<uint32_t>;
    { P::uxtb16_odd(a) } -> std::same_as<uint32_t>;
    { P::uxtab16_odd(a, b) } -> std::same_as<uint32_t>;
    { P::ssub16_usat14(a, b) } -> std::same_as<uint32_t>;
    { P::mla(a, b, x) } -> std::same_as<uint32_t>;
};

}  // namespace deint
