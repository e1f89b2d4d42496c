// SPDX-License-Identifier: BSD-2-Clause
// kernel_cases_test.cpp: the kernels' edge cases with their results written out, on every target.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/harness.h"
#include "support/targets.h"

namespace {

using deint::Backend;

// The fixture runs each test body once per target, with the kernels reached through the function
// pointers of the Backend that GetParam() points to. Expected results are literals or plain
// arithmetic inside the tests, so nothing here depends on another kernel being right. Buffers are
// larger than the expected output, or are refilled with a marker, so that a missing write and a
// write too many both show up.
class KernelCases : public test::TargetTest {
protected:
    const Backend& target() const { return *GetParam(); }
};

// The marker must differ from the results expected in written samples. A new case whose result is
// 90 could not tell a written sample from an untouched one.
constexpr uint8_t kUnwritten = 0x5A;

// Row kernels write whole groups, at least one, whatever the count.
TEST_P(KernelCases, RowKernelsWriteWholeGroups) {
    struct Case {
        int group;
        int32_t count;
        int written;
    };
    // The samples written are the count rounded up to whole groups, with one group as the minimum:
    // 17 in groups of 16 gives 32, and -8 in groups of 8 still gives 8. INT32_MIN catches a loop
    // that subtracts the group before testing the count, where the value would wrap to a large
    // positive one.
    constexpr Case kCases[] = {
        {16, 0, 16},  {16, 17, 32},        {16, 16, 16},      {16, 1, 16}, {16, -1, 16},
        {16, 33, 48}, {16, INT32_MIN, 16}, {16, 32, 32},      {8, 0, 8},   {8, 1, 8},
        {8, 7, 8},    {8, 8, 8},           {8, 9, 16},        {8, 15, 16}, {8, 16, 16},
        {8, 17, 24},  {8, -8, 8},          {8, INT32_MIN, 8},
    };
    for (const Case& c : kCases) {
        // The longest case writes 48 samples, so at least 16 marked samples remain behind it to
        // reveal an extra group.
        std::array<uint8_t, 64> above, below, dst;
        above.fill(10);
        below.fill(21);
        dst.fill(kUnwritten);
        (c.group == 8 ? target().bob_1row_8x : target().bob_1row_16x)(above.data(), below.data(),
                                                                      dst.data(), c.count);
        for (int k = 0; k < 64; ++k) {
            // (10 + 21) >> 1 is 15, while an average that rounds up would give 16.
            ASSERT_EQ(dst[k], k < c.written ? 15 : kUnwritten)
                << target().name << ": groups of " << c.group << ", count " << c.count
                << ", sample " << k;
        }
    }
}

// avg(p, q) = (p + q) >> 1, never rounded up, through every averaging kernel.
TEST_P(KernelCases, AveragesTruncate) {
    struct Pair {
        uint8_t p, q, average;
    };
    // An odd sum separates truncation from rounding up, and swapped pairs check that operand order
    // does not matter. 254 + 255 = 509 needs a ninth bit: a sum cut to eight bits would be 253 and
    // average to 126 instead of 254.
    constexpr Pair kPairs[] = {{1, 2, 1},     {2, 1, 1},       {254, 255, 254}, {255, 254, 254},
                               {0, 255, 127}, {255, 0, 127},   {255, 255, 255}, {0, 1, 0},
                               {0, 0, 0},     {127, 128, 127}, {128, 129, 128}, {100, 103, 101}};
    for (const Pair& pair : kPairs) {
        // Sixteen-wide rows, eight of them 2 x stride apart for the 16x8 block.
        constexpr int32_t kStride = 16;
        // Eight missing rows need nine kept ones, because row 15 reads row 16 as its lower
        // neighbour.
        std::array<uint8_t, 17 * kStride> plane;
        for (int r = 1; r < 17; r += 2)
            std::memset(plane.data() + r * kStride, kUnwritten, kStride);
        // Kept rows: even rows alternate p (rows 0, 4, ...) and q (rows 2, 6, ...).
        for (int r = 0; r < 17; r += 2)
            std::memset(plane.data() + r * kStride, (r / 2) % 2 == 0 ? pair.p : pair.q, kStride);

        const uint8_t* p = plane.data();
        const uint8_t* q = plane.data() + 2 * kStride;
        std::array<uint8_t, 16> dst;
        const std::string what = std::string(target().name) + ": avg(" + std::to_string(pair.p) +
                                 ", " + std::to_string(pair.q) + ")";
        // The marker is restored before each kernel; otherwise one that wrote nothing would pass
        // on its predecessor's results.
        dst.fill(kUnwritten);
        // A count of 16 makes this kernel run two groups of eight, so the whole of dst is covered.
        target().bob_1row_8x(p, q, dst.data(), 16);
        for (uint8_t v : dst) ASSERT_EQ(v, pair.average) << what << " 8x";
        dst.fill(kUnwritten);
        target().bob_1row_16x(p, q, dst.data(), 16);
        for (uint8_t v : dst) ASSERT_EQ(v, pair.average) << what << " 16x";
        dst.fill(kUnwritten);
        target().bob_block_1row_8(p, q, dst.data());
        // This kernel takes no count and writes eight samples, so the upper half must keep the
        // marker.
        for (int k = 0; k < 16; ++k) ASSERT_EQ(dst[k], k < 8 ? pair.average : kUnwritten) << what;
        dst.fill(kUnwritten);
        target().bob_block_1row_16(p, q, dst.data(), kStride);
        for (uint8_t v : dst) ASSERT_EQ(v, pair.average) << what << " 1Row_16";

        // 16x8: row 1 from rows 0 and 2 (p, q), row 3 from rows 2 and 4 (q, p), ...
        target().bob_block_16x8(plane.data(), plane.data() + 2 * kStride, plane.data() + kStride,
                                kStride);
        for (int r = 1; r < 17; r += 2)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(plane[r * kStride + k], pair.average) << what << " 16x8 row " << r;
    }
}

TEST_P(KernelCases, SumOfAbsoluteDifferences) {
    constexpr int32_t kStride = 32;
    std::array<uint8_t, 9 * kStride> zeros{}, ones{};
    ones.fill(255);
    struct Case {
        int32_t rows;
        uint32_t sum;
    };
    // A full row differs by 16 x 255 = 4080, and row counts below 1 are measured as one row. Eight
    // rows give 32640.
    constexpr Case kCases[] = {{INT32_MIN, 16 * 255}, {-1, 16 * 255}, {0, 16 * 255},
                               {1, 16 * 255},         {2, 32 * 255},  {8, 128 * 255}};
    for (const Case& c : kCases) {
        EXPECT_EQ(target().calc_sad(zeros.data(), ones.data(), c.rows, kStride), c.sum)
            << target().name << ": rows " << c.rows;
        // Swapping the operands flips the sign of all the differences, so a one-sided saturating
        // subtraction would return 0 in one of the two directions.
        EXPECT_EQ(target().calc_sad(ones.data(), zeros.data(), c.rows, kStride), c.sum)
            << target().name << ": rows " << c.rows << ", operands swapped";
        EXPECT_EQ(target().calc_sad(ones.data(), ones.data(), c.rows, kStride), 0u)
            << target().name << ": identical runs";
    }
    // Only sixteen samples per row count, and rows are `stride` apart.
    std::array<uint8_t, 3 * kStride> a{}, b{};
    for (int k = 16; k < kStride; ++k) b[k] = 200;  // outside the sixteen samples of row 0
    b[kStride + 3] = 7;                             // row 1
    // Column 15 is the last one counted, so a row cut short would miss this 9. The three sums
    // below grow as 0, 7 and 7 + 9 = 16.
    b[2 * kStride + 15] = 9;                        // row 2
    EXPECT_EQ(target().calc_sad(a.data(), b.data(), 1, kStride), 0u) << target().name;
    EXPECT_EQ(target().calc_sad(a.data(), b.data(), 2, kStride), 7u) << target().name;
    EXPECT_EQ(target().calc_sad(a.data(), b.data(), 3, kStride), 16u) << target().name;
    // Starting at row 2 and stepping backwards visits rows 2 and 1, again 9 + 7.
    EXPECT_EQ(target().calc_sad(a.data() + 2 * kStride, b.data() + 2 * kStride, 2, -kStride), 16u)
        << target().name << ": negative stride";
}

// clamp(5 * avg(inner) - avg(outer), 0, 1023) >> 2, with both averages truncated.
TEST_P(KernelCases, FourTapClampsAndTruncates) {
    struct Case {
        uint8_t outer_above, above, below, outer_below, result;
    };
    // Clamping has to come before the shift, since 1275 >> 2 is 318 and does not fit a byte.
    // Rounding up would also show: taps 0, 1, 2, 0 would get m = 2 and 10 >> 2 = 2 instead of 1.
    constexpr Case kCases[] = {
        {0, 255, 255, 0, 255},      // 5 x 255 = 1275 clamps to 1023
        {255, 0, 0, 255, 0},        // -255 clamps to 0
        {0, 1, 2, 0, 1},            // m = 1 (truncated), 5 >> 2
        {0, 2, 1, 1, 1},            // m = 1, o = (0 + 1) >> 1 = 0: 5 >> 2
        {255, 200, 100, 0, 155},    // m = 150, o = 127: 623 >> 2
        {60, 10, 10, 60, 0},        // 50 - 60 < 0
        {60, 13, 13, 60, 1},        // 65 - 60 = 5
        {0, 204, 204, 0, 255},      // 1020 >> 2
        {0, 205, 205, 0, 255},      // 1025 clamps to 1023
        {255, 255, 255, 255, 255},  // flat
        {128, 128, 128, 128, 128},  // flat
        {1, 1, 1, 1, 1},            // flat
        {3, 100, 101, 4, 124},      // m = 100, o = 3: 497 >> 2
    };
    constexpr int32_t kStride = 16;
    for (const Case& c : kCases) {
        // Rows: outer above, above, dst, below, outer below at 2 x stride steps around dst.
        std::array<uint8_t, 7 * kStride> rows;
        // Rows 1 and 5 keep the marker, so a kernel that looked for its outer taps one stride away
        // instead of two would read 90 there.
        rows.fill(kUnwritten);
        std::memset(rows.data() + 0 * kStride, c.outer_above, kStride);
        std::memset(rows.data() + 2 * kStride, c.above, kStride);
        std::memset(rows.data() + 4 * kStride, c.below, kStride);
        std::memset(rows.data() + 6 * kStride, c.outer_below, kStride);
        // The kernel gets pointers to the inner rows and finds the outer taps itself, two strides
        // before the first and two strides after the second: rows 0 and 6.
        target().fourtap_block_1row_16(rows.data() + 2 * kStride, rows.data() + 4 * kStride,
                                       rows.data() + 3 * kStride, kStride);
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(rows[3 * kStride + k], c.result)
                << target().name << ": taps " << int{c.outer_above} << ", " << int{c.above} << ", "
                << int{c.below} << ", " << int{c.outer_below} << ", sample " << k;
        for (int r : {1, 5})
            for (int k = 0; k < 16; ++k) ASSERT_EQ(rows[r * kStride + k], kUnwritten);
    }
}

// A destination over the second half of the first source: each group reads before it writes.
TEST_P(KernelCases, OverlappingDestinationReadsSourcesFirst) {
    alignas(16) std::array<uint8_t, 48> a;
    // Steps of seven keep all 48 samples distinct modulo 256, so a sample taken from the wrong
    // place is noticed.
    for (int k = 0; k < 48; ++k) a[k] = static_cast<uint8_t>(7 * k + 3);
    const std::array<uint8_t, 48> before = a;
    target().bob_1row_16x(a.data(), a.data() + 24, a.data() + 8, 16);
    for (int k = 0; k < 48; ++k) {
        // Sample 16 should be (59 + 227) >> 1 = 143. A kernel working byte by byte would already
        // have replaced a[8] with 87 and would produce 157.
        const int expected = k >= 8 && k < 24 ? (before[k - 8] + before[k + 16]) >> 1 : before[k];
        ASSERT_EQ(a[k], expected) << target().name << ": sample " << k;
    }
}

TEST_P(KernelCases, BlockRow16IgnoresItsStride) {
    std::array<uint8_t, 16> above, below;
    for (int k = 0; k < 16; ++k) {
        above[k] = static_cast<uint8_t>(k * 17);
        below[k] = static_cast<uint8_t>(255 - k * 3);
    }
    // Most of these strides would lead far outside the small arrays if the kernel used them for
    // addressing.
    for (const int32_t stride : {0, 16, -4, 12345, INT32_MIN, INT32_MAX}) {
        std::array<uint8_t, 32> dst;
        dst.fill(kUnwritten);
        target().bob_block_1row_16(above.data(), below.data(), dst.data(), stride);
        for (int k = 0; k < 32; ++k)
            ASSERT_EQ(dst[k], k < 16 ? (above[k] + below[k]) >> 1 : kUnwritten)
                << target().name << ": stride " << stride << ", sample " << k;
    }
}

// The empty first argument leaves the suite without a prefix, and the last one supplies the name
// of each instance.
INSTANTIATE_TEST_SUITE_P(, KernelCases, test::each_target(), test::TargetName());

}  // namespace
