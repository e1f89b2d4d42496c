// SPDX-License-Identifier: BSD-2-Clause
// plane_cases_test.cpp: edge cases of line averaging and the block walks, on every target.
// Each case writes out which rows are copied, averaged or interpolated.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/targets.h"

namespace {

using deint::Backend;
using test::Plane;
using test::Rng;

// Explicit row operations for building expectations.
void copy_row(Plane& p, ptrdiff_t dst, ptrdiff_t src, int32_t bytes) {
    // Copies only the given width, so any padding to its right keeps its old content, unlike
    // averaged rows, which can run past the width.
    std::memcpy(p.row(dst), p.row(src), static_cast<size_t>(bytes));
}
// Covers columns `from` up to but not including `to`, and needs rows r - 1 and r + 1 to hold their
// final content. Both are kept rows in these cases, so the order in which rows are rebuilt does
// not matter.
void average_row(Plane& p, ptrdiff_t r, int32_t from, int32_t to) {
    for (int32_t c = from; c < to; ++c)
        p.row(r)[c] = static_cast<uint8_t>((p.row(r - 1)[c] + p.row(r + 1)[c]) >> 1);
}
// Written out apart from the model, so that an error there is not repeated here. It reads rows r -
// 3 to r + 3 without a bounds check; callers exclude the first and last lines. Inner mean 10 with
// outer mean 90 gives 50 - 90 = -40, clamped to 0.
void fourtap_row(Plane& p, ptrdiff_t r, int32_t from, int32_t to) {
    for (int32_t c = from; c < to; ++c) {
        const int m = (p.row(r - 1)[c] + p.row(r + 1)[c]) >> 1;
        const int o = (p.row(r - 3)[c] + p.row(r + 3)[c]) >> 1;
        const int t = 5 * m - o;
        p.row(r)[c] = static_cast<uint8_t>((t < 0 ? 0 : t > 1023 ? 1023 : t) >> 2);
    }
}

// Fills the whole arena rather than only the samples within a width, so bytes around the rows hold
// random content too. `lo` and `hi` let a test leave headroom for later changes.
Plane random_plane(Rng& rng, int32_t stride, int32_t height, uint8_t lo = 0, uint8_t hi = 255) {
    Plane p(stride, height, 4);
    for (size_t k = 0; k < p.arena().size(); ++k)
        p.arena().data()[k] = static_cast<uint8_t>(rng.uniform(lo, hi));
    return p;
}

class PlaneCases : public test::TargetTest {
protected:
    // The test parameter points to one back end's table, so each test body runs once per target
    // and calls only through this.
    const Backend& target() const { return *GetParam(); }
};

// Line averaging: which rows are copied and which averaged, case by case.
TEST_P(PlaneCases, LineAveragingRows) {
    // The destination comes first: {3, 2} copies row 2 into row 3.
    struct Copy {
        int dst, src;
    };
    struct Case {
        const char* name;
        int32_t width, height, top;
        std::vector<Copy> copies;
        std::vector<int> averaged;
        int32_t extent;  // columns an averaged row is written over
    };
    // Even heights have one edge copy; odd heights have none with the top field kept and two with
    // the bottom. `extent` follows the group sizes: 17 is one group of 16 plus one of 8, so 24.
    // Cases with empty lists and extent 0 expect the plane to stay exactly as it started.
    const Case kCases[] = {
        {"height 2, top: only the edge copy", 8, 2, 1, {{1, 0}}, {}, 16},
        {"height 2, bottom: only the edge copy", 40, 2, 0, {{0, 1}}, {}, 40},
        {"height 4, top", 40, 4, 1, {{3, 2}}, {1}, 40},
        {"height 4, bottom", 40, 4, 0, {{0, 1}}, {2}, 40},
        {"width 0 still writes 16 columns", 0, 4, 1, {{3, 2}}, {1}, 16},
        {"width 8 writes 16 columns", 8, 6, 1, {{5, 4}}, {1, 3}, 16},
        {"width 17 writes 24 columns", 17, 4, 0, {{0, 1}}, {2}, 24},
        {"width 40 writes 40 columns", 40, 6, 1, {{5, 4}}, {1, 3}, 40},
        {"width 41 writes 48 columns", 41, 6, 0, {{0, 1}}, {2, 4}, 48},
        {"odd height 3, top: no copy", 40, 3, 1, {}, {1}, 40},
        {"odd height 3, bottom: both edges copied", 40, 3, 0, {{0, 1}, {2, 1}}, {}, 40},
        {"odd height 5, top", 17, 5, 1, {}, {1, 3}, 24},
        {"odd height 5, bottom", 17, 5, 0, {{0, 1}, {4, 3}}, {2}, 24},
        {"odd height 7, bottom", 41, 7, 0, {{0, 1}, {6, 5}}, {2, 4}, 48},
        {"odd height 7, top", 16, 7, 1, {}, {1, 3, 5}, 16},
        {"any non-zero topField keeps the top field", 24, 4, INT32_MIN, {{3, 2}}, {1}, 24},
        {"height 1 touches nothing", 40, 1, 1, {}, {}, 0},
        {"height 0 touches nothing", 40, 0, 0, {}, {}, 0},
        {"negative height touches nothing", 40, -4, 1, {}, {}, 0},
        {"negative width touches nothing", -1, 4, 1, {}, {}, 0},
        {"most negative width touches nothing", INT32_MIN, 6, 0, {}, {}, 0},
    };
    // A negative stride stores the rows bottom-up; the case tables still count rows from the top,
    // so the same expectations apply to both signs.
    for (const int32_t sign : {1, -1}) {
        for (const Case& c : kCases) {
            // The seed depends on the case name alone, so a failure repeats with the same random
            // stream.
            Rng rng(test::case_seed(c.name, 0));
            const int32_t stride = sign * 64;
            const Plane start = random_plane(rng, stride, c.height);
            Plane expected = start;
            Plane actual = start;
            // Copies span the width and averages the full extent: width 17 copies 17 bytes but
            // averages 24 columns. Both kinds read only kept rows, so doing the copies first
            // changes nothing.
            for (const Copy& copy : c.copies) copy_row(expected, copy.dst, copy.src, c.width);
            for (int r : c.averaged) average_row(expected, r, 0, c.extent);
            target().bob(actual.row0(), stride, c.width, c.height, c.top);
            EXPECT_EQ(expected.difference("plane", actual), "")
                << target().name << ": " << c.name << ", stride " << stride;
        }
    }
    target().bob(nullptr, 64, 40, 8, 1);  // a null plane is skipped
}

enum class Routine { kField, kFrame, kPair };
constexpr Routine kRoutines[] = {Routine::kField, Routine::kFrame, Routine::kPair};
const char* name_of(Routine r) {
    return r == Routine::kField ? "field SAD" : r == Routine::kFrame ? "frame SAD" : "pair";
}

// One block walk with its expectation: the edge row, then each block the case calls moving,
// rebuilt line by line by the 2-tap / 4-tap rule.
class BlockCases : public PlaneCases {
protected:
    // `moving` states which blocks the case expects to be rebuilt, given the band's first line and
    // the block's first column. It steers the expectation only; the target has to reach the same
    // decisions by measuring.
    struct Walk {
        Routine routine;
        int32_t width, height, top, bob;
        std::function<bool(int32_t band, int32_t x)> moving;
    };

    // Applies the expected result to `p` in place. For a pair it is called once per plane, each
    // time reading that plane's own rows.
    static void expect(Plane& p, const Walk& w) {
        const int32_t count = (w.height >> 1) - 1;
        // These limits leave the plane unchanged, the edge row included. Null planes have no
        // counterpart here, so their cases compare with the starting planes.
        if (w.height < 2 || w.width < 0) return;
        if (w.top != 0)
            copy_row(p, w.height - 1, w.height - 2, w.width);
        else
            copy_row(p, 0, 1, w.width);
        for (int32_t i = 0; i < count; i += 8) {
            for (int32_t x = 0; x < w.width; x += 16) {
                if (!w.moving(i, x)) continue;
                // A band is full when at least eight lines remain. Height 38 has 18 lines: bands 0
                // and 8 are full, band 16 has two lines.
                const bool full = count - i >= 8;
                for (int32_t j = i; j < (full ? i + 8 : count); ++j) {
                    const ptrdiff_t d = w.top != 0 ? 2 * j + 1 : 2 * j + 2;
                    if (w.bob == 0 && full && j > 0 && j < count - 1)
                        fourtap_row(p, d, x, x + 16);
                    else
                        average_row(p, d, x, x + 16);
                }
            }
        }
    }

    // Does not look at `w.moving`, so callers that only need the geometry may leave it empty.
    void run(const Walk& w, uint8_t* cur, uint8_t* other, int32_t stride) const {
        switch (w.routine) {
            case Routine::kField:
                return target().block_field_sad(cur, other, stride, w.width, w.height, w.top,
                                                w.bob);
            case Routine::kFrame:
                return target().block_frame_sad(cur, other, stride, w.width, w.height, w.top,
                                                w.bob);
            case Routine::kPair:
                return target().block_pair(cur, other, stride, w.width, w.height, w.top, w.bob);
        }
    }

    // Runs the walk on copies of `cur` and `other` and checks both planes.
    void check(const std::string& what, const Walk& w, const Plane& cur, const Plane& other) {
        Plane expected_cur = cur, expected_other = other;
        expect(expected_cur, w);
        // Only the pair changes the second plane; for the two measuring routines it is expected
        // back unchanged.
        if (w.routine == Routine::kPair) expect(expected_other, w);
        Plane actual_cur = cur, actual_other = other;
        run(w, actual_cur.row0(), actual_other.row0(), cur.stride());
        const std::string label = std::string(target().name) + ": " + what + ", " +
                                  name_of(w.routine) + ", width " + std::to_string(w.width) +
                                  " height " + std::to_string(w.height) + " topField " +
                                  std::to_string(w.top) + " bob " + std::to_string(w.bob);
        EXPECT_EQ(expected_cur.difference("cur", actual_cur), "") << label;
        EXPECT_EQ(expected_other.difference("second plane", actual_other), "") << label;
    }

    // Every routine, both kept fields and both interpolations with the same geometry.
    template <class MakePlanes>
    void each_walk(const std::string& what, int32_t width, int32_t height, int32_t stride,
                   std::function<bool(Routine, int32_t, int32_t, int32_t)> moving,
                   MakePlanes make_planes) {
        for (const Routine routine : kRoutines) {
            for (const int32_t top : {1, 0}) {
                for (const int32_t bob : {0, 1}) {
                    // The seed mixes in the field and the interpolation as 0 to 3 but not the
                    // routine, so the three routines start from the same random stream.
                    Rng rng(test::case_seed(what, static_cast<uint64_t>(top * 2 + bob)));
                    auto [cur, other] = make_planes(rng, routine, top, stride);
                    // The lambda binds the current routine and field to the case's four-argument
                    // rule. It captures by reference, which holds because the walk is used only
                    // within this iteration.
                    const Walk w{
                        routine, width,
                        height,  top,
                        bob,     [&](int32_t i, int32_t x) { return moving(routine, top, i, x); }};
                    check(what, w, cur, other);
                }
            }
        }
    }
};

// The second plane as an equal copy, or as unrelated content.
auto identical_planes(int32_t height) {
    // `height` is captured by value because the returned lambda outlives this call.
    return [height](Rng& rng, Routine, int32_t, int32_t stride) {
        Plane cur = random_plane(rng, stride, height);
        Plane other = cur;
        return std::pair<Plane, Plane>(cur, other);
    };
}
auto unrelated_planes(int32_t height) {
    return [height](Rng& rng, Routine, int32_t, int32_t stride) {
        Plane cur = random_plane(rng, stride, height);
        Plane other = random_plane(rng, stride, height);
        return std::pair<Plane, Plane>(cur, other);
    };
}

// Tells whether the band starting at line `i` reaches the end of the lines. At height 38 (18
// lines) band 8 gives 16 >= 18, false, and band 16 gives 24 >= 18, true. A final band of exactly
// eight lines counts as well.
bool last_band(int32_t height, int32_t i) { return i + 8 >= (height >> 1) - 1; }

TEST_P(BlockCases, ShortPlanes) {
    auto always = [](Routine, int32_t, int32_t, int32_t) { return true; };
    // Height 2: the edge row only. Heights 16 and 18: one band, never measured, so even an
    // identical second plane rebuilds everything; 16 (seven lines) is 2-tap throughout, 18
    // uses the 4-tap interpolator on lines 1 to 6 when bob is 0.
    each_walk("height 2", 40, 2, 48, always, identical_planes(2));
    each_walk("height 16", 40, 16, 48, always, identical_planes(16));
    each_walk("height 18", 24, 18, 32, always, identical_planes(18));
    each_walk("height 18, bottom-up", 24, 18, -32, always, identical_planes(18));
    // Height 20: band 0 is measured (static against a copy), band 8 of one line is rebuilt.
    each_walk(
        "height 20", 40, 20, 48,
        [](Routine, int32_t, int32_t i, int32_t) { return last_band(20, i); },
        identical_planes(20));
}

TEST_P(BlockCases, IdenticalSecondPlaneChangesOnlyTheLastBand) {
    // The heights give last bands of different sizes: 36 has 17 lines and leaves one, 38 leaves
    // two, 52 has 25 and leaves one, 64 has 31 and leaves seven.
    for (const int32_t height : {36, 38, 52, 64}) {
        each_walk(
            "identical, height " + std::to_string(height), 40, height, 48,
            [height](Routine, int32_t, int32_t i, int32_t) { return last_band(height, i); },
            identical_planes(height));
    }
    // The same buffer passed twice behaves as an identical copy.
    Rng rng(test::case_seed("same buffer", 0));
    for (const Routine routine : kRoutines) {
        const Plane start = random_plane(rng, 48, 38);
        Plane expected = start;
        expect(expected,
               {routine, 40, 38, 1, 0, [](int32_t i, int32_t) { return last_band(38, i); }});
        Plane actual = start;
        // Both arguments point to the same buffer, so every measured sum is 0. The pair rebuilds
        // the last band twice, but reads only kept rows, so the second pass stores the same
        // values.
        run({routine, 40, 38, 1, 0, {}}, actual.row0(), actual.row0(), 48);
        EXPECT_EQ(expected.difference("plane", actual), "")
            << target().name << ": same buffer, " << name_of(routine);
    }
}

// Unrelated random bytes differ by about 85 on average, so the 128 samples of a field measurement
// sum to roughly 10900, far past either threshold. That is why every block can be expected to
// move.
TEST_P(BlockCases, UnrelatedSecondPlaneMovesEveryBlock) {
    auto always = [](Routine, int32_t, int32_t, int32_t) { return true; };
    for (const int32_t width : {0, 1, 16, 17, 40, 63}) {
        // Gives exactly the columns the blocks write: 17 becomes 32, 40 becomes 48 and 63 becomes
        // 64. There is no padding beyond the last block, so a wider write would land in a
        // neighbouring row.
        const int32_t stride = width <= 16 ? 16 : (width + 15) & ~15;  // minimal: rows touch
        each_walk("unrelated, width " + std::to_string(width), width, 38, stride, always,
                  unrelated_planes(38));
    }
}

// Block sums placed exactly on and just past the thresholds, in block (band 0, x = 16) of a
// 40-wide plane; all other measured blocks stay equal. Width 24 puts the block past the width.
TEST_P(BlockCases, ThresholdBoundaries) {
    struct Case {
        const char* name;
        int field_sum;     // spread over the band's eight missing rows
        int kept_sum;      // spread over its eight kept rows
        bool field_moves;  // field measurement: sum > 256
        bool frame_moves;  // frame measurement and pair: sum > 512
    };
    // Each limit is tried at its exact value and one above. The field routine sees only
    // `field_sum`, the frame routine and the pair see both added: 257 alone moves a field block
    // but is static for the frame, while 256 + 257 = 513 moves only the frame.
    constexpr Case kCases[] = {
        {"field 256", 256, 0, false, false},
        {"field 257", 257, 0, true, false},
        {"frame 512", 256, 256, false, false},
        {"frame 513", 256, 257, false, true},
        {"frame 513 from missing rows", 257, 256, true, true},
        {"kept rows only: static for field, moving for frame", 0, 4000, false, true},
        {"kept rows 512", 0, 512, false, false},
        {"kept rows 513", 0, 513, false, true},
    };
    for (const int32_t width : {40, 24}) {
        for (const Case& c : kCases) {
            const std::string what = std::string(c.name) + ", width " + std::to_string(width);
            auto planes = [&](Rng& rng, Routine, int32_t top, int32_t stride) {
                // Samples stay within 40 to 215, so adding or subtracting up to 40 never leaves 0
                // to 255. Without that margin a wrapped sample would spoil the exact block sum.
                Plane cur = random_plane(rng, stride, 38, 40, 215);
                Plane other = cur;
                // Band 0, columns 16..31: rows a + 1, a + 3, ... missing, a, a + 2, ... kept.
                const ptrdiff_t a = top != 0 ? 0 : 1;
                for (const bool kept : {false, true}) {
                    int left = kept ? c.kept_sum : c.field_sum;
                    for (int step = 0; left > 0; ++step) {
                        // Splits the sum into steps of at most 40: 257 becomes six steps of 40 and
                        // one of 17. The largest case, 4000, needs 100 steps, fewer than the 128
                        // samples available, so no sample is changed twice.
                        const int amount = left < 40 ? left : 40;
                        // Eight steps go down the band's rows before the next column starts, so
                        // the difference is spread over every row and a measurement that skips one
                        // comes out too low.
                        const ptrdiff_t r = a + (kept ? 0 : 1) + 2 * (step % 8);
                        const int32_t col = 16 + (step / 8) % 16;
                        uint8_t& q = other.row(r)[col];
                        // The sign alternates, so a target that summed signed differences would
                        // see them cancel instead of reaching the threshold.
                        q = static_cast<uint8_t>(step % 2 == 0 ? q + amount : q - amount);
                        left -= amount;
                    }
                }
                return std::pair<Plane, Plane>(cur, other);
            };
            each_walk(
                what, width, 38, 48,
                [&](Routine routine, int32_t, int32_t i, int32_t x) {
                    // The order matters: the last band is rebuilt even though its planes are
                    // equal, then every block but the altered one is static, and only that one
                    // follows the table.
                    if (last_band(38, i)) return true;
                    if (i != 0 || x != 16) return false;
                    return routine == Routine::kField ? c.field_moves : c.frame_moves;
                },
                planes);
        }
    }
}

// The pair rebuilds both planes from their own kept rows: equal kept rows give equal lines.
TEST_P(BlockCases, PairRebuildsEachPlaneFromItsOwnRows) {
    for (const bool equal_kept : {true, false}) {
        Rng rng(test::case_seed("pair kept rows", equal_kept ? 1 : 0));
        const int32_t stride = 48, height = 38, width = 40;
        const Plane cur = random_plane(rng, stride, height);
        Plane partner = random_plane(rng, stride, height);
        if (equal_kept) {
            // The top field is kept, so even rows are the kept ones. The odd rows stay unrelated,
            // and their differences alone are enough to push each block past the limit.
            for (int32_t r = 0; r < height; r += 2)
                std::memcpy(partner.row(r), cur.row(r), static_cast<size_t>(stride));
        }
        Plane actual_cur = cur, actual_partner = partner;
        target().block_pair(actual_cur.row0(), actual_partner.row0(), stride, width, height, 1, 0);
        Plane expected_cur = cur, expected_partner = partner;
        const Walk w{Routine::kPair, width, height, 1, 0, [](int32_t, int32_t) { return true; }};
        expect(expected_cur, w);
        expect(expected_partner, w);
        EXPECT_EQ(expected_cur.difference("cur", actual_cur), "") << target().name;
        EXPECT_EQ(expected_partner.difference("partner", actual_partner), "") << target().name;
        bool lines_equal = true;
        for (int32_t r = 1; r < height; r += 2)
            lines_equal = lines_equal && std::memcmp(actual_cur.row(r), actual_partner.row(r),
                                                     static_cast<size_t>(width)) == 0;
        // Checked in both directions: equal kept rows must give equal lines, and different kept
        // rows must not, which would catch a target that copied the first plane's lines into the
        // second. Row 37, the edge copy, is included.
        EXPECT_EQ(lines_equal, equal_kept) << target().name << ": rebuilt lines of the two planes";
    }
}

// The geometry of one frame of 720 x 576, top field kept, 4-tap field measurement: 287 lines
// in 36 bands of 45 blocks; band 280 holds seven lines and is always rebuilt by 2-tap.
TEST_P(BlockCases, FullFrameGeometry) {
    Rng rng(test::case_seed("720x576", 0));
    const int32_t width = 720, height = 576, stride = 736;
    const Plane cur = random_plane(rng, stride, height);
    for (const bool identical : {true, false}) {
        const Plane ref = identical ? cur : random_plane(rng, stride, height);
        Plane expected = cur;
        // With an identical reference only band 280 changes, because 280 + 8 reaches past the 287
        // lines; with an unrelated one every block does.
        expect(expected, {Routine::kField, width, height, 1, 0,
                          [&](int32_t i, int32_t) { return !identical || i == 280; }});
        Plane actual = cur;
        Plane actual_ref = ref;
        target().block_field_sad(actual.row0(), actual_ref.row0(), stride, width, height, 1, 0);
        EXPECT_EQ(expected.difference("cur", actual), "") << target().name;
        EXPECT_EQ(ref.difference("ref", actual_ref), "") << target().name;
        // Spelled out: row 575 is a copy of row 574, and rows 561 to 573 are 2-tap averages.
        EXPECT_EQ(std::memcmp(actual.row(575), cur.row(574), width), 0);
        for (int32_t r = 561; r <= 573; r += 2)
            for (int32_t c = 0; c < width; ++c)
                ASSERT_EQ(actual.row(r)[c], (cur.row(r - 1)[c] + cur.row(r + 1)[c]) >> 1)
                    << target().name << ": row " << r << " column " << c;
        if (identical) {
            // Bands 0 to 272 are static here, and their last missing line, 279, is row 559. So
            // rows 0 to 559 must be unchanged over the whole stride, padding included.
            for (int32_t r = 0; r < 560; ++r)
                ASSERT_EQ(std::memcmp(actual.row(r), cur.row(r), stride), 0) << "row " << r;
        }
    }
}

// Width 40: blocks at 0, 16 and 32; the last one writes columns 40 to 47 of the padding.
// Width 0: nothing but an edge copy of no bytes.
TEST_P(BlockCases, BlockColumnsReachPastTheWidth) {
    auto always = [](Routine, int32_t, int32_t, int32_t) { return true; };
    // The last block ends at column 48, so columns 48 to 63 of each row must come back unchanged.
    each_walk("width 40 in a 64-byte stride", 40, 38, 64, always, unrelated_planes(38));
    each_walk("width 0", 0, 38, 16, always, unrelated_planes(38));
    each_walk("width 40, negative stride", 40, 38, -64, always, unrelated_planes(38));
}

TEST_P(BlockCases, BrokenLimitsTouchNothing) {
    struct Case {
        const char* name;
        int32_t width, height;
        bool null_cur, null_other;
    };
    constexpr Case kCases[] = {
        {"negative width", -1, 38, false, false},
        {"most negative width", INT32_MIN, 38, false, false},
        {"height 1", 40, 1, false, false},
        {"height 0", 40, 0, false, false},
        {"negative height", 40, -38, false, false},
        {"null second plane", 40, 38, false, true},
        {"null first plane", 40, 38, true, false},
    };
    for (const Case& c : kCases) {
        for (const Routine routine : kRoutines) {
            Rng rng(test::case_seed(c.name, 0));
            // The planes always have 38 real rows whatever height the case passes, so a target
            // that ignored the limit would have rows to change and the comparison would show it.
            const Plane cur = random_plane(rng, 48, 38), other = random_plane(rng, 48, 38);
            Plane actual_cur = cur, actual_other = other;
            run({routine, c.width, c.height, 1, 0, {}}, c.null_cur ? nullptr : actual_cur.row0(),
                c.null_other ? nullptr : actual_other.row0(), 48);
            EXPECT_EQ(cur.difference("cur", actual_cur), "")
                << target().name << ": " << c.name << ", " << name_of(routine);
            EXPECT_EQ(other.difference("second plane", actual_other), "")
                << target().name << ": " << c.name << ", " << name_of(routine);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, PlaneCases, test::each_target(), test::TargetName());
// Deriving from PlaneCases does not pass on its parameters: GoogleTest instantiates by suite name,
// so BlockCases needs its own line for its tests to run.
INSTANTIATE_TEST_SUITE_P(, BlockCases, test::each_target(), test::TargetName());

}  // namespace
