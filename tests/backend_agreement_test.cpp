// SPDX-License-Identifier: BSD-2-Clause
// backend_agreement_test.cpp: every compiled back end against the per-sample model where buffers
// overlap: kernels on random word offsets in one small arena, planes whose rows overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backends/backends.h"
#include "model/model.h"
#include "model/model_backend.h"
#include "support/harness.h"

namespace {

using test::Arena;
using test::Rng;

// Samples that lean to the extremes: a third 0 or 255, the rest uniform.
uint8_t extreme_sample(Rng& rng) {
    // One draw settles both the case and the value, so each sample uses up exactly one step of the
    // generator whichever branch is taken.
    const uint64_t r = rng.next();
    switch (r % 6) {
        case 0:
            return 0;
        case 1:
            return 255;
        default:
            // Takes bits 8 to 15, because the remainder of 6 already fixes the lowest bit of r: an
            // even remainder means an even r, so the low byte would not be uniform within a case.
            return static_cast<uint8_t>(r >> 8);
    }
}

void fill_extremes(Arena& arena, Rng& rng) {
    for (size_t k = 0; k < arena.size(); ++k) arena.data()[k] = extreme_sample(rng);
}

// ---- Kernels: random word-aligned offsets in a small arena, so that overlaps are common. ----

constexpr size_t kArenaBody = 512;

// One kernel under test. The name labels failures and also seeds the trials, so renaming a case
// changes the data it runs on.
struct KernelCase {
    const char* name;
    // Runs the kernel with offsets drawn from `rng` (the same draw for model and back end),
    // returning a value to compare too (the SAD, or 0).
    std::function<uint32_t(const deint::Backend& backend, Arena& arena, Rng& rng)> run;
};

// Returns lo plus a multiple of 4, at most hi. The result is word-aligned only if lo is, and hi
// must not be below lo. With lo 4 and hi 28 the factor runs from 0 to 6, giving 4, 8 and so on up
// to 28.
ptrdiff_t word_offset(Rng& rng, ptrdiff_t lo, ptrdiff_t hi) {
    return lo + 4 * rng.uniform(0, (hi - lo) / 4);
}

// Negative and zero counts, then values on and to either side of 8, 16, 32 and 64, where a loop
// over vectors hands over to its tail.
const int32_t kCounts[] = {-40, -1, 0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};

std::vector<KernelCase> kernel_cases() {
    std::vector<KernelCase> cases;
    // The lambda captures size by value, since it is called long after this loop variable is gone.
    for (const int size : {8, 16}) {
        cases.push_back({size == 8 ? "bob_1row_8x" : "bob_1row_16x",
                         [size](const deint::Backend& be, Arena& ar, Rng& rng) {
                             const int32_t count = rng.pick(kCounts);
                             // The span is in whole groups as the model counts them, not in count
                             // itself, so even the highest offset leaves room for complete groups
                             // inside the arena.
                             const ptrdiff_t span = model::row_groups(count, size) * size;
                             const ptrdiff_t hi = kArenaBody - span;
                             // Each offset is drawn in a statement of its own. Drawn inside the
                             // call's argument list, the order would be unspecified, and the same
                             // seed could give different pointers under another compiler.
                             uint8_t* a = (ar.data() + word_offset(rng, 0, hi));
                             uint8_t* b = (ar.data() + word_offset(rng, 0, hi));
                             uint8_t* d = (ar.data() + word_offset(rng, 0, hi));
                             (size == 8 ? be.bob_1row_8x : be.bob_1row_16x)(a, b, d, count);
                             // The kernel has no result of its own, so a constant makes the value
                             // check pass and the arena bytes decide the trial.
                             return 0u;
                         }});
    }
    cases.push_back({"bob_block_1row_8", [](const deint::Backend& be, Arena& ar, Rng& rng) {
                         // Only 17 offsets, 0 to 64, are possible here although the arena is far
                         // larger, which makes rows coincide or partly overlap often.
                         uint8_t* a = (ar.data() + word_offset(rng, 0, 64));
                         uint8_t* b = (ar.data() + word_offset(rng, 0, 64));
                         uint8_t* d = (ar.data() + word_offset(rng, 0, 64));
                         be.bob_block_1row_8(a, b, d);
                         return 0u;
                     }});
    cases.push_back({"bob_block_1row_16", [](const deint::Backend& be, Arena& ar, Rng& rng) {
                         uint8_t* a = (ar.data() + word_offset(rng, 0, 64));
                         uint8_t* b = (ar.data() + word_offset(rng, 0, 64));
                         uint8_t* d = (ar.data() + word_offset(rng, 0, 64));
                         // Any 32-bit pattern will do, negative ones included. Both runs draw the
                         // same value, and a back end that addressed memory with it would land far
                         // from the rows the model uses.
                         const auto unused_stride = static_cast<int32_t>(rng.next());
                         be.bob_block_1row_16(a, b, d, unused_stride);
                         return 0u;
                     }});
    cases.push_back({"bob_block_16x8", [](const deint::Backend& be, Arena& ar, Rng& rng) {
                         // Rows 2 x stride apart; small strides make the rows overlap.
                         const int32_t stride = static_cast<int32_t>(word_offset(rng, 4, 28));
                         // Eight rows 2 x stride apart: the last starts at 7 x 2 x stride and
                         // holds 16 samples. The widest stride, 28, gives 408 bytes and leaves
                         // offsets up to 104.
                         const ptrdiff_t span = 14 * stride + 16;
                         uint8_t* a = (ar.data() + word_offset(rng, 0, kArenaBody - span));
                         uint8_t* b = (ar.data() + word_offset(rng, 0, kArenaBody - span));
                         uint8_t* d = (ar.data() + word_offset(rng, 0, kArenaBody - span));
                         be.bob_block_16x8(a, b, d, stride);
                         return 0u;
                     }});
    cases.push_back({"calc_sad", [](const deint::Backend& be, Arena& ar, Rng& rng) {
                         // Counts of zero and below are included, so back ends must agree with the
                         // model on the value returned for no rows as well.
                         const int32_t rows = static_cast<int32_t>(rng.uniform(-2, 9));
                         const bool negative = rng.chance(50);
                         const int32_t stride =
                             static_cast<int32_t>(word_offset(rng, 16, 36)) * (negative ? -1 : 1);
                         // Distance from the first row to the last. Raising rows to at least 1
                         // keeps it from going negative when there are none to read.
                         const ptrdiff_t span =
                             (std::max(rows, 1) - 1) * ptrdiff_t{std::abs(stride)};
                         // With a negative stride the rows run down in memory, so the first one
                         // starts a full span higher and the last still lies at or above the start
                         // of the arena.
                         const ptrdiff_t base = negative ? span : 0;
                         // The worst case is 9 rows at stride 36: the span is 288, which leaves
                         // offsets up to 208 for the two blocks.
                         const ptrdiff_t hi = kArenaBody - 16 - span;
                         const uint8_t* p = (ar.data() + base + word_offset(rng, 0, hi));
                         const uint8_t* q = (ar.data() + base + word_offset(rng, 0, hi));
                         return be.calc_sad(p, q, rows, stride);
                     }});
    cases.push_back({"fourtap_block_1row_16", [](const deint::Backend& be, Arena& ar, Rng& rng) {
                         // Small strides put the outer taps and the destination on top of
                         // each other; negative ones turn the plane upside down.
                         const bool negative = rng.chance(50);
                         const int32_t stride =
                             static_cast<int32_t>(word_offset(rng, 4, 40)) * (negative ? -1 : 1);
                         // The outer taps lie two strides beyond a and b. The sign of the stride
                         // decides which side each falls on, so that room is kept at both ends.
                         const ptrdiff_t reach = 2 * ptrdiff_t{std::abs(stride)};
                         // At stride 40 the reach is 80, so a and b stay within 80 to 416. Both
                         // limits are multiples of 4, which keeps the offsets word-aligned.
                         const ptrdiff_t lo = reach, hi = kArenaBody - 16 - reach;
                         uint8_t* a = (ar.data() + word_offset(rng, lo, hi));
                         uint8_t* b = (ar.data() + word_offset(rng, lo, hi));
                         // The destination is a single row of 16 with no taps around it, so it may
                         // go anywhere in the arena, on top of the sources too.
                         uint8_t* d = (ar.data() + word_offset(rng, 0, kArenaBody - 16));
                         be.fourtap_block_1row_16(a, b, d, stride);
                         return 0u;
                     }});
    return cases;
}

// Runs the model and a back end on equal copies of one arena and compares the returned value, then
// the bytes. The first mismatch ends the whole test.
TEST(BackendAgreement, KernelsMatchTheModel) {
    for (const deint::Backend* backend : deint::built_backends()) {
        for (const KernelCase& kc : kernel_cases()) {
            // Seeded anew for each back end and kernel, so every back end meets the same trials,
            // and adding a case does not shift the data of the others.
            Rng rng(test::case_seed(kc.name, 0));
            for (int trial = 0; trial < 3000; ++trial) {
                Arena want(kArenaBody, 0);
                fill_extremes(want, rng);
                // The copy must be made after the fill and before the model runs, as the kernels
                // write into the arena they are given.
                Arena got(want);
                // Two generators start from this one draw, so both runs choose the same offsets.
                // Sharing rng between them would give the second run different ones.
                const uint64_t draw = rng.next();
                Rng draw_model(draw), draw_backend(draw);
                const uint32_t want_value = kc.run(model::kBackend, want, draw_model);
                const uint32_t got_value = kc.run(*backend, got, draw_backend);
                ASSERT_EQ(want_value, got_value) << backend->name << " " << kc.name << " trial "
                                                 << trial << ", " << test::seed_note();
                const std::string difference = test::describe_difference(kc.name, want, got);
                ASSERT_TRUE(difference.empty())
                    << backend->name << " trial " << trial << ", " << test::seed_note() << "\n"
                    << difference;
            }
        }
    }
}

// Every pair of inner and outer averages (the 4-tap result depends on nothing else), sixteen
// pairs per call: back ends that reshape 5m - o (shifts, saturation) must agree on all of them.
// All 65,536 pairs, so this is also the exhaustive proof of the per-byte form the word, SSE2,
// AVX2 and NEON back ends compute, clamp(m + floor((m - o) / 4), 0, 255), against the model's
// clamp(5m - o, 0, 1023) >> 2.
TEST(BackendAgreement, FourTapEveryAveragePair) {
    // Seven rows of 32 bytes: 0 and 6 hold the outer taps, 2 and 4 the inner ones, and 3 receives
    // the result. Rows 1 and 5 keep the filler value.
    constexpr int32_t kStride = 32;
    for (const deint::Backend* backend : deint::built_backends()) {
        std::vector<uint8_t> plane(7 * kStride, 0x99);
        // The high byte of pair is m and the low byte is o. As 16 divides 256, m is constant
        // within a call while o takes 16 successive values: pair 0x2010 gives m 32 and o 16 to 31.
        for (int pair = 0; pair < 256 * 256; pair += 16) {
            for (int k = 0; k < 16; ++k) {
                const int m = (pair + k) >> 8, o = (pair + k) & 255;
                // Both rows of a pair get the same value, so their average is exactly that value
                // however it is rounded.
                plane[2 * kStride + k] = plane[4 * kStride + k] = static_cast<uint8_t>(m);
                plane[0 * kStride + k] = plane[6 * kStride + k] = static_cast<uint8_t>(o);
            }
            backend->fourtap_block_1row_16(&plane[2 * kStride], &plane[4 * kStride],
                                           &plane[3 * kStride], kStride);
            for (int k = 0; k < 16; ++k) {
                const int m = (pair + k) >> 8, o = (pair + k) & 255;
                // For m 10 and o 13, 5m - o is 37 and the result 9; the per-byte form gives 10 +
                // floor(-3 / 4), also 9, where truncating division would give 10. The clamp acts
                // at m 255 and o 0, where 1275 becomes 1023 and the result 255.
                ASSERT_EQ(plane[3 * kStride + k], std::clamp(5 * m - o, 0, 1023) >> 2)
                    << backend->name << " m " << m << " o " << o;
            }
        }
    }
}

// ---- Plane routines: each back end against the model, whole planes with guards. ----

enum class Content { kRandom, kStill, kNearStill };

struct PlaneShape {
    int32_t width, height;
    int32_t padding;  // bytes past the width rounded up to 16; negative: rows that overlap
    bool bottom_up;
};

// Fills two planes that are unrelated, equal, or nearly equal in their first bytes samples. Both
// are filled at random first, whatever the content asked for.
void fill_pair(Arena& cur, Arena& other, size_t bytes, Content content, Rng& rng) {
    fill_extremes(cur, rng);
    fill_extremes(other, rng);
    if (content == Content::kRandom) return;
    for (size_t k = 0; k < bytes; ++k) {
        // In the near-still case the sum is capped at 255: 253 + 4 would otherwise wrap to 1 and
        // turn a small difference into one of 252.
        uint8_t v = cur.data()[k];
        // Near-still: differences of 0..4 (a mean near 2), so that block sums land on both
        // sides of the thresholds.
        if (content == Content::kNearStill)
            v = static_cast<uint8_t>(
                std::min<uint32_t>(255u, v + static_cast<uint32_t>(rng.uniform(0, 4))));
        other.data()[k] = v;
    }
}

TEST(BackendAgreement, PlaneRoutinesMatchTheModel) {
    const PlaneShape shapes[] = {{1, 2, 0, false},
                                 {16, 3, 0, false},
                                 {17, 18, 16, false},
                                 {33, 19, 4, true},
                                 {48, 34, 0, false},
                                 {50, 35, 12, true},
                                 {64, 40, 16, false},
                                 {90, 37, 0, true},
                                 // Strides below 16: each 16-sample write reaches into the next
                                 // rows, so only the kernels' own order gives the same bytes.
                                 {4, 40, -12, false},
                                 {8, 37, -8, true},
                                 {12, 34, -4, false}};
    // This generator runs on across back ends and shapes, so each call gets fresh samples, and
    // what a back end sees depends on those run before it.
    Rng rng(test::case_seed("PlaneRoutinesMatchTheModel", 0));
    for (const deint::Backend* backend : deint::built_backends()) {
        for (const PlaneShape& s : shapes) {
            // Width 33 rounds up to 48, and padding 4 makes the stride 52; width 8 rounds up to
            // 16, and padding -8 brings it back to 8.
            const int32_t abs_stride = ((s.width + 15) & ~15) + s.padding;
            // The last row counts as at least 16 bytes even where the stride is shorter, because
            // writes are 16 samples wide: width 4 and height 40 need 4 x 39 + 16 = 172.
            const size_t bytes =
                static_cast<size_t>(abs_stride) * static_cast<size_t>(s.height - 1) +
                static_cast<size_t>(std::max(abs_stride, 16));
            // A bottom-up plane starts at its last row in memory and steps back with a negative
            // stride, so the row at the lowest address is handled last.
            const ptrdiff_t origin = s.bottom_up ? ptrdiff_t{abs_stride} * (s.height - 1) : 0;
            const int32_t stride = s.bottom_up ? -abs_stride : abs_stride;
            for (int32_t top_field = 0; top_field < 2; ++top_field) {
                for (const Content content :
                     {Content::kRandom, Content::kStill, Content::kNearStill}) {
                    for (int routine = 0; routine < 4; ++routine) {
                        // Routine 0 takes no bob argument, so for it the second pass is simply
                        // another trial on new samples.
                        for (int32_t bob = 0; bob < 2; ++bob) {
                            Arena want_cur(bytes, 0), want_other(bytes, 0);
                            fill_pair(want_cur, want_other, bytes, content, rng);
                            // The copies are taken before the model runs, since the routines may
                            // change the planes in place.
                            Arena got_cur(want_cur), got_other(want_other);
                            // The same call on the model's planes and on the back end's.
                            auto run = [&](const deint::Backend& be, Arena& cur, Arena& other) {
                                uint8_t* c = cur.data() + origin;
                                uint8_t* o = other.data() + origin;
                                switch (routine) {
                                    case 0:
                                        be.bob(c, stride, s.width, s.height, top_field);
                                        break;
                                    case 1:
                                        be.block_field_sad(c, o, stride, s.width, s.height,
                                                           top_field, bob);
                                        break;
                                    case 2:
                                        be.block_frame_sad(c, o, stride, s.width, s.height,
                                                           top_field, bob);
                                        break;
                                    default:
                                        be.block_pair(c, o, stride, s.width, s.height, top_field,
                                                      bob);
                                        break;
                                }
                            };
                            run(model::kBackend, want_cur, want_other);
                            run(*backend, got_cur, got_other);
                            const std::string where =
                                std::string(backend->name) + " routine " + std::to_string(routine) +
                                " width " + std::to_string(s.width) + " height " +
                                std::to_string(s.height) + " stride " + std::to_string(stride) +
                                " top_field " + std::to_string(top_field) + " bob " +
                                std::to_string(bob) + " content " +
                                std::to_string(static_cast<int>(content)) + ", " +
                                test::seed_note();
                            const std::string cur_difference =
                                test::describe_difference("cur", want_cur, got_cur);
                            ASSERT_TRUE(cur_difference.empty()) << where << "\n" << cur_difference;
                            // The second plane is compared as well, so a back end must leave in it
                            // just what the model leaves, changed or not.
                            const std::string other_difference =
                                test::describe_difference("other", want_other, got_other);
                            ASSERT_TRUE(other_difference.empty()) << where << "\n"
                                                                  << other_difference;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
