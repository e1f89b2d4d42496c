// SPDX-License-Identifier: BSD-2-Clause
// frame_test.cpp: DeinterlaceSafe of the shared library: random jobs and a table of edge cases.
// The edge cases spell out the plane geometry each job should lead to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "deinterlace.h"
#include "deinterlace_host.h"
#include "model/model.h"
#include "support/harness.h"
#include "support/planes.h"

namespace {

using test::Content;
using test::Plane;
using test::Rng;
using test::StrideKind;

// The six planes of a job, by their field names.
enum PlaneIndex { kCurY, kCurU, kCurV, kRefY, kRefU, kRefV, kPlaneCount };
// Indexed by PlaneIndex, so the strings must keep the enum's order. Both mismatch reports and job
// descriptions take their plane names from here.
constexpr const char* kPlaneNames[kPlaneCount] = {"curY", "curU", "curV", "refY", "refU", "refV"};

// The planes of one job; an empty slot is a null pointer. With `ref_is_cur` refY is curY.
struct Frames {
    // Held by value: copying a Frames is how a test gives the library and the model separate
    // planes with the same starting bytes.
    std::array<std::optional<Plane>, kPlaneCount> planes;
    // The refY slot may still hold a plane of its own when this is set. That plane is then not
    // handed to the job, yet difference() still compares it.
    bool ref_is_cur = false;

    // The alias is resolved before the null check, so an aliased refY is null exactly when curY
    // is.
    uint8_t* pointer(int index) {
        if (index == kRefY && ref_is_cur) index = kCurY;
        return planes[index] ? planes[index]->row0() : nullptr;
    }

    // The job with its plane pointers aimed at these planes.
    DeinterlaceParams aim(DeinterlaceParams job) {
        // The job came in by value, so the caller's record keeps its own pointers and one
        // description can be aimed at several copies of the planes.
        job.curY = pointer(kCurY);
        job.curU = pointer(kCurU);
        job.curV = pointer(kCurV);
        job.refY = pointer(kRefY);
        job.refU = pointer(kRefU);
        job.refV = pointer(kRefV);
        return job;
    }

    // Returns an empty string when the planes agree, otherwise the planes' reports joined by
    // newlines. Slots empty here are skipped, but a slot filled here is dereferenced in `actual`
    // unchecked, so both sides must have the same slots filled. Copies of one starting Frames meet
    // that.
    std::string difference(const Frames& actual) const {
        std::string report;
        for (int k = 0; k < kPlaneCount; ++k) {
            if (!planes[k]) continue;
            const std::string one = planes[k]->difference(kPlaneNames[k], *actual.planes[k]);
            if (!one.empty()) report += (report.empty() ? "" : "\n") + one;
        }
        return report;
    }
};

// Builds the heading of a failure message. Null slots are marked in place, so a job lacking only
// refU lists "curY curU curV refY refU=null refV".
std::string describe(const DeinterlaceParams& job, const Frames& frames) {
    std::ostringstream out;
    out << "method " << job.method << " chromaFormat " << job.chromaFormat << " field " << job.field
        << " width " << job.width << " height " << job.height << " lumaStride " << job.lumaStride
        << " chromaStride " << job.chromaStride << "; planes:";
    for (int k = 0; k < kPlaneCount; ++k)
        out << ' ' << kPlaneNames[k] << (frames.planes[k] ? "" : "=null");
    if (frames.ref_is_cur) out << " (refY is curY)";
    return out.str();
}

// Only formats 0 and 1 halve the width; every other value, 7 and 0xFFFFFFFF included, keeps it.
// The shift rounds down where a division would round toward zero: 721 gives 360, and -17 gives -9
// rather than -8.
int32_t chroma_width(int32_t width, uint32_t format) {
    return format == 0 || format == 1 ? (width >> 1) : width;
}
// The height is made even before it is halved, and only format 0 halves it. A height of 41 becomes
// 40 and gives 20 chroma rows; 18 gives 9, so the chroma height itself may be odd.
int32_t chroma_height(int32_t height, uint32_t format) {
    const int32_t h = height & ~1;
    return format == 0 ? (h >> 1) : h;
}

// Gives multiples of 4 from 0 to 60, so planes start at varied offsets.
size_t random_misalign(Rng& rng) { return static_cast<size_t>(4 * rng.uniform(0, 15)); }

// A random job: identifiers, readings of the unsigned fields, geometry, null planes, an
// aliased reference, and reference content near the thresholds.
struct RandomJob {
    // Its plane pointers stay null until aim() fills them in for a particular copy of the planes.
    DeinterlaceParams job{};
    // The state before the job runs. run_job works on copies, so this still describes the input
    // when a failure is reported.
    Frames start;
    // Kept only so that a failure message can name the kind of content.
    Content content = Content::kUniform;
};

// The identifiers random jobs take: every method of the model, 3003 once more, then
// identifiers the library must ignore.
constexpr auto kMethods = [] {
    constexpr int32_t kMore[] = {3003, 1, -1, 2001, INT32_MIN, INT32_MAX};
    // Sized from both lists, so a method added to the model joins the random draw with no edit
    // here.
    std::array<int32_t, std::size(model::kMethods) + std::size(kMore)> all{};
    size_t n = 0;
    for (int32_t m : model::kMethods) all[n++] = m;
    for (int32_t m : kMore) all[n++] = m;
    return all;
}();

// Builds a job from the generator and the round number alone, so the same seed and round give the
// same job again. Adding, removing or reordering draws changes the jobs that existing seeds stand
// for.
RandomJob random_job(Rng& rng, int round) {
    // Zero is listed twice to come up more often. The last two values turn negative when read as
    // signed, so a signed comparison of the format would give a different plane size.
    constexpr uint32_t kFormats[] = {0, 0, 1, 2, 7, 0xFFFFFFFFu, 0x80000000u};
    // Zero keeps the top field and any other value the bottom one, so 2 and the high-bit values
    // must act just like 1.
    constexpr uint32_t kFields[] = {0, 0, 1, 2, 0xFFFFFFFFu, 0x80000000u};
    constexpr int32_t kNegativeWidths[] = {-1, -2, -17, -40, INT32_MIN};
    RandomJob r;
    DeinterlaceParams& job = r.job;
    job.method = kMethods[static_cast<size_t>(rng.uniform(0, kMethods.size() - 1))];
    job.chromaFormat = rng.pick(kFormats);
    job.field = rng.pick(kFields);
    job.width =
        rng.chance(5) ? rng.pick(kNegativeWidths) : static_cast<int32_t>(rng.uniform(0, 70));
    // Starting at 2 leaves every plane at least one row: format 0 at height 2 still has one chroma
    // row. Heights below 2 are left to the table of edge cases.
    job.height = static_cast<int32_t>(rng.uniform(2, 41));
    // The luma stride kind follows the round and the content changes every fourth round, so any
    // sixteen rounds in a row cover each pairing of the two. Round 6, for example, takes stride
    // kind 2 and content 1.
    const StrideKind luma_kind = test::kAllStrideKinds[round % 4];
    const StrideKind chroma_kind = test::kAllStrideKinds[rng.uniform(0, 3)];
    job.lumaStride = test::make_stride(rng, test::block_min_stride(job.width), luma_kind);
    // The chroma size depends on the format and width drawn above, and the chroma stride and
    // planes below depend on it, so this order has to stay.
    const int32_t cw = chroma_width(job.width, job.chromaFormat);
    const int32_t ch = chroma_height(job.height, job.chromaFormat);
    job.chromaStride = test::make_stride(rng, test::bob_min_stride(cw), chroma_kind);
    // Noise here goes through the library too, and run_job checks that it comes back unchanged.
    job.reserved = static_cast<uint32_t>(rng.next());
    r.content = test::kAllContents[(round / 4) % 4];

    for (int k = 0; k < kPlaneCount; ++k) {
        if (rng.chance(12)) continue;  // a null plane
        const bool luma = k == kCurY || k == kRefY;
        Plane plane(luma ? job.lumaStride : job.chromaStride, luma ? job.height : ch,
                    random_misalign(rng));
        // The whole arena is filled, not just the picture, so the bytes around the rows hold known
        // content and a stray write there shows up in the comparison.
        test::fill(rng, plane.arena().data(), plane.arena().size(), r.content);
        r.start.planes[k].emplace(plane);
    }
    r.start.ref_is_cur = rng.chance(8);
    // An aliased reference is left out because the job would then read curY itself, and shaping
    // the unused refY plane would have no effect.
    if (r.start.planes[kCurY] && r.start.planes[kRefY] && !r.start.ref_is_cur && rng.chance(70)) {
        // A reference that differs from the current frame by sums near the thresholds.
        Plane& cur = *r.start.planes[kCurY];
        Plane& ref = *r.start.planes[kRefY];
        // Both luma planes were built with the same stride and row count, which is why the size of
        // one arena serves for the two.
        std::memcpy(ref.arena().data(), cur.arena().data(), cur.arena().size());
        // These are the two methods whose luma step the edge cases expect from block_field_sad.
        const bool field_measure = job.method == 2002 || job.method == 2004;
        // Method 2004 gets 256, 2005 gets 512, and DEINT_BLOCK_FRAME_SAD_CLAMP gets 4096 or 512.
        // The extra chance() call is reached only for that last method, so the others consume no
        // draw here.
        const int threshold = field_measure                                                 ? 256
                              : job.method == DEINT_BLOCK_FRAME_SAD_CLAMP && rng.chance(50) ? 4096
                                                                                            : 512;
        // Shaping covers the even height only, as the luma step does: with 41 rows, the first 40.
        test::shape_block_sums(rng, cur, ref, job.width, job.height & ~1, job.field == 0, threshold,
                               !field_measure, rng.chance(30));
    }
    // 3003 measures each chroma plane against its reference too.
    for (const auto& [cur_index, ref_index] : {std::pair{kCurU, kRefU}, std::pair{kCurV, kRefV}}) {
        // The chance() call comes last, so a draw is spent only when the method fits and both
        // planes exist. No alias check is needed, since only refY can be aliased.
        if (job.method != DEINT_BLOCK_FRAME_SAD_CLAMP || !r.start.planes[cur_index] ||
            !r.start.planes[ref_index] || !rng.chance(70))
            continue;
        Plane& cur = *r.start.planes[cur_index];
        Plane& ref = *r.start.planes[ref_index];
        std::memcpy(ref.arena().data(), cur.arena().data(), cur.arena().size());
        // Its measured blocks: the whole sixteens of line averaging's extent.
        test::shape_block_sums(rng, cur, ref, model::bob_row_extent(cw) & ~15, ch, job.field == 0,
                               512, true, false);
    }
    return r;
}

// Runs the job through the model and the library; empty when every plane (guards included)
// and the job record agree.
std::string run_job(const RandomJob& r) {
    // Each side gets its own copy of the starting planes, and its pointers are taken from that
    // copy. Copying after aiming would leave a job pointing at the wrong planes.
    Frames expected = r.start;
    Frames actual = r.start;
    const DeinterlaceParams expected_job = expected.aim(r.job);
    const DeinterlaceParams actual_job = actual.aim(r.job);
    // The record is later compared with actual_job, not expected_job, because the two jobs carry
    // different plane pointers.
    DeinterlaceParams record = actual_job;  // the library only reads the record
    model::deinterlace_frame(expected_job);
    DeinterlaceSafe(&record);
    std::string diff = expected.difference(actual);
    // Comparing bytes covers the plane pointers and the reserved field along with the geometry.
    if (std::memcmp(&record, &actual_job, sizeof record) != 0)
        diff += "\nthe job record was written";
    if (diff.empty()) return diff;
    return describe(r.job, r.start) + ", content " + test::name_of(r.content) + "\n" + diff;
}

// The model's methods, which the random jobs draw, are written apart from the library; a method
// the hosts offer that the model lacks fails here, so no method goes untested.
TEST(FrameDiff, EveryHostMethodIsInTheModel) {
    for (int32_t i = 0; i < deint_host_method_count(); ++i) {
        const int32_t id = deint_host_method_at(i)->id;
        // EXPECT lets the loop go on, so one run lists every method the model lacks.
        EXPECT_TRUE(model::knows_method(id)) << "method " << id << " is not in the model";
    }
}

TEST(FrameDiff, RandomJobsMatchTheModel) {
    const int n = test::rounds(1500);
    for (int round = 0; round < n; ++round) {
        // Each round seeds its own generator, so a failing round can be repeated without running
        // the ones before it.
        Rng rng(test::case_seed("DeinterlaceSafe", static_cast<uint64_t>(round)));
        const std::string failure = run_job(random_job(rng, round));
        // FAIL returns from the test, so only the first mismatch is reported.
        if (!failure.empty()) FAIL() << failure << ", round " << round << "\n" << test::seed_note();
    }
}

// The library holds no state: frames deinterlaced on several threads at once come out as the
// model says.
TEST(FrameDiff, ConcurrentJobsAreIndependent) {
    constexpr int kThreads = 4;
    const int n = test::rounds(150);
    // One slot per thread, sized before the threads start. Each thread writes only its own
    // element, so no lock is needed as long as the vector is not resized while they run.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, n, &failures] {
            // A thread stops at its own first failure; the others carry on.
            for (int round = 0; round < n && failures[t].empty(); ++round) {
                // Keeps the seeds of different threads apart: thread 2, round 7 gets 200007. This
                // holds while a thread runs at most 100000 rounds.
                const uint64_t id =
                    static_cast<uint64_t>(t) * 100000 + static_cast<uint64_t>(round);
                Rng rng(test::case_seed("concurrent DeinterlaceSafe", id));
                failures[t] = run_job(random_job(rng, round));
                if (!failures[t].empty())
                    failures[t] +=
                        ", thread " + std::to_string(t) + " round " + std::to_string(round);
            }
        });
    }
    // All threads must be joined before the failures are read, and the assertions stay on the main
    // thread.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "") << test::seed_note();
}

// What the luma step of a job should do, spelled out per case.
enum class Luma {
    // Covers both methods without a luma step and methods whose luma step is skipped because curY
    // or refY is null.
    kUnchanged,
    kBob,
    // In each 2tap and 4tap pair, expect() calls the same model routine and changes only the last
    // argument: 1 for 2tap, 0 for 4tap.
    kField2tap,
    kField4tap,
    kFrame2tap,
    kFrame4tap,
    // Every case with a pair step also sets ref_chroma, as refU and refV are then averaged along
    // with curU and curV.
    kPair2tap,
    kPair4tap
};

// The table fills this struct by position, so inserting or moving a field shifts the meaning of
// every row.
struct FrameCase {
    // Serves as the test's name suffix and as the seed of its content. It must be unique and made
    // of letters and digits, and renaming a case changes the bytes it runs on.
    const char* name;
    int32_t method;
    uint32_t chroma_format;
    uint32_t field;
    int32_t width;
    int32_t height;
    unsigned nulls;  // bit k set: plane k is null
    // Expectations, written out rather than derived:
    Luma luma;
    // Height 577 gives 576, 3 gives 2 and 1 gives 0; a negative even height such as -8 stays as it
    // is.
    int32_t luma_rows;  // the even height the luma routine works on
    // 1 when the field value is 0, and 0 for any other value.
    int32_t top_field;
    // May be zero or negative, as in -20 for a width of -40 at format 1; such a plane is expected
    // to stay untouched.
    int32_t chroma_w, chroma_h;
    bool ref_chroma;  // refU and refV line-averaged as well
};

// Bits 4 and 5, that is 0x30. Joined with refY's bit 3 it gives 0x38, a job with no reference
// planes at all.
constexpr unsigned kNoRefChroma = (1u << kRefU) | (1u << kRefV);

// clang-format off
const FrameCase kFrameCases[] = {
    {"Method0AveragesEveryPlane",       0,    0, 0, 40, 16, 0, Luma::kBob,        16, 1, 20, 8, false},
    {"Method2008LeavesLuma",            2008, 0, 0, 40, 16, 0, Luma::kUnchanged,  16, 1, 20, 8, false},
    {"UnknownMethod1LeavesLuma",        1,    0, 1, 40, 16, 0, Luma::kUnchanged,  16, 0, 20, 8, false},
    {"UnknownMethodMinus1LeavesLuma",   -1,   0, 0, 40, 16, 0, Luma::kUnchanged,  16, 1, 20, 8, false},
    {"UnknownMethodMinLeavesLuma",      INT32_MIN, 2, 0, 40, 16, 0, Luma::kUnchanged, 16, 1, 40, 16, false},
    {"Method2001LeavesLuma",            2001, 1, 0, 40, 16, 0, Luma::kUnchanged,  16, 1, 20, 16, false},
    {"Method2009LeavesLuma",            2009, 0, 0, 40, 16, 0, Luma::kUnchanged,  16, 1, 20, 8, false},
    {"Method2002",                      2002, 0, 0, 48, 36, 0, Luma::kField2tap, 36, 1, 24, 18, false},
    {"Method2003",                      2003, 0, 1, 48, 36, 0, Luma::kFrame2tap, 36, 0, 24, 18, false},
    {"Method2004KeepsRefChroma",        2004, 0, 0, 48, 36, 0, Luma::kField4tap, 36, 1, 24, 18, false},
    {"Method2005",                      2005, 1, 0, 48, 36, 0, Luma::kFrame4tap, 36, 1, 24, 36, false},
    {"Method2006AveragesRefChroma",     2006, 0, 0, 48, 36, 0, Luma::kPair4tap,  36, 1, 24, 18, true},
    {"Method2007AveragesRefChroma",     2007, 0, 1, 48, 36, 0, Luma::kPair2tap,  36, 0, 24, 18, true},
    {"Method2006NullRefUStillDoesRefV", 2006, 0, 0, 48, 36, 1u << kRefU, Luma::kPair4tap, 36, 1, 24, 18, true},
    {"Method2007NullRefVStillDoesRefU", 2007, 0, 0, 48, 36, 1u << kRefV, Luma::kPair2tap, 36, 1, 24, 18, true},
    {"Height577IsTreatedAs576",         2004, 0, 0, 720, 577, 0, Luma::kField4tap, 576, 1, 360, 288, false},
    {"Field2KeepsTheBottomField",       0,    0, 2, 40, 16, 0, Luma::kBob,        16, 0, 20, 8, false},
    {"FieldAllOnesKeepsTheBottomField", 2005, 0, 0xFFFFFFFFu, 40, 36, 0, Luma::kFrame4tap, 36, 0, 20, 18, false},
    {"FieldHighBitKeepsTheBottomField", 2002, 0, 0x80000000u, 40, 36, 0, Luma::kField2tap, 36, 0, 20, 18, false},
    {"Format1Is360x576",                2003, 1, 0, 720, 576, 0, Luma::kFrame2tap, 576, 1, 360, 576, false},
    {"Format2Is720x576",                0,    2, 0, 720, 576, 0, Luma::kBob,        576, 1, 720, 576, false},
    {"Format7Is720x576",                2008, 7, 0, 720, 576, 0, Luma::kUnchanged,  576, 1, 720, 576, false},
    {"FormatAllOnesIsFullSize",         0,    0xFFFFFFFFu, 1, 40, 16, 0, Luma::kBob, 16, 0, 40, 16, false},
    {"FormatHighBitIsFullSize",         0,    0x80000000u, 0, 40, 16, 0, Luma::kBob, 16, 1, 40, 16, false},
    {"Width721GivesChroma360",          2004, 0, 0, 721, 576, 0, Luma::kField4tap, 576, 1, 360, 288, false},
    {"Width1GivesChromaWidth0",         0,    0, 0, 1, 16, 0, Luma::kBob,         16, 1, 0, 8, false},
    {"NegativeWidthTouchesNothing",     0,    0, 0, -1, 16, 0, Luma::kBob,        16, 1, -1, 8, false},
    {"NegativeWidthBlockMethod",        2004, 1, 0, -40, 36, 0, Luma::kField4tap, 36, 1, -20, 36, false},
    {"Height18GivesOddChroma9",         0,    0, 0, 40, 18, 0, Luma::kBob,        18, 1, 20, 9, false},
    {"Height18BottomOddChroma9",        2002, 0, 1, 40, 18, 0, Luma::kField2tap, 18, 0, 20, 9, false},
    {"Height2ChromaOfOneRowUntouched",  0,    0, 0, 40, 2, 0, Luma::kBob,         2, 1, 20, 1, false},
    {"Height3IsHeight2",                0,    0, 1, 40, 3, 0, Luma::kBob,         2, 0, 20, 1, false},
    {"Height1TouchesNothing",           0,    2, 0, 40, 1, 0, Luma::kBob,         0, 1, 40, 0, false},
    {"NegativeHeightTouchesNothing",    2006, 2, 0, 40, -8, 0, Luma::kPair4tap,  -8, 1, 40, -8, true},
    {"NullCurYStillDoesChroma",         0,    0, 0, 40, 16, 1u << kCurY, Luma::kUnchanged, 16, 1, 20, 8, false},
    {"NullCurYBlockMethod",             2005, 0, 0, 40, 36, 1u << kCurY, Luma::kUnchanged, 36, 1, 20, 18, false},
    {"NullRefYSkipsLuma2002",           2002, 0, 0, 40, 36, 1u << kRefY, Luma::kUnchanged, 36, 1, 20, 18, false},
    {"NullRefYSkipsLuma2005",           2005, 0, 1, 40, 36, 1u << kRefY, Luma::kUnchanged, 36, 0, 20, 18, false},
    {"NullRefYSkipsBothLumas2006",      2006, 0, 0, 40, 36, 1u << kRefY, Luma::kUnchanged, 36, 1, 20, 18, true},
    {"NullCurYSkipsBothLumas2007",      2007, 0, 0, 40, 36, 1u << kCurY, Luma::kUnchanged, 36, 1, 20, 18, true},
    {"NullChromaPlanesAreSkipped",      2004, 0, 0, 40, 36, (1u << kCurU) | (1u << kCurV), Luma::kField4tap, 36, 1, 20, 18, false},
    {"NullCurUStillDoesCurV",           0,    1, 0, 40, 16, 1u << kCurU, Luma::kBob, 16, 1, 20, 16, false},
    {"Method0WithoutRefPlanes",         0,    0, 0, 40, 16, kNoRefChroma | (1u << kRefY), Luma::kBob, 16, 1, 20, 8, false},
};
// clang-format on

class FrameEdge : public ::testing::TestWithParam<FrameCase> {};

// The case's expectation, built from the model's plane routines with the geometry the case
// spells out, never from the model's frame job.
void expect(const FrameCase& c, const DeinterlaceParams& job, Frames& frames) {
    // The pointers come from `frames`; the job supplies only the strides, and all sizes come from
    // the case.
    uint8_t* y = frames.pointer(kCurY);
    uint8_t* ref = frames.pointer(kRefY);
    const int32_t s = job.lumaStride, w = c.width, h = c.luma_rows, top = c.top_field;
    switch (c.luma) {
        case Luma::kUnchanged:
            break;
        case Luma::kBob:
            model::bob(y, s, w, h, top);
            break;
        case Luma::kField2tap:
            model::block_field_sad(y, ref, s, w, h, top, 1);
            break;
        case Luma::kField4tap:
            model::block_field_sad(y, ref, s, w, h, top, 0);
            break;
        case Luma::kFrame2tap:
            model::block_frame_sad(y, ref, s, w, h, top, 1);
            break;
        case Luma::kFrame4tap:
            model::block_frame_sad(y, ref, s, w, h, top, 0);
            break;
        case Luma::kPair2tap:
            model::block_pair(y, ref, s, w, h, top, 1);
            break;
        case Luma::kPair4tap:
            model::block_pair(y, ref, s, w, h, top, 0);
            break;
    }
    for (int k : {kCurU, kCurV, kRefU, kRefV}) {
        if ((k == kRefU || k == kRefV) && !c.ref_chroma) continue;
        // Null planes and sizes of zero or less are passed on as they are, so this expectation
        // relies on the model's routine leaving them alone.
        model::bob(frames.pointer(k), job.chromaStride, c.chroma_w, c.chroma_h, top);
    }
}

TEST_P(FrameEdge, MatchesTheSpelledOutGeometry) {
    const FrameCase& c = GetParam();
    // Seeding from the name gives each case its own content, the same in every run.
    Rng rng(test::case_seed(c.name, 0));
    DeinterlaceParams job{};
    job.method = c.method;
    job.chromaFormat = c.chroma_format;
    job.field = c.field;
    job.width = c.width;
    job.height = c.height;
    // Clamped only for working out strides. The job itself keeps the negative width, which is what
    // the case is testing.
    const int32_t width = c.width < 0 ? 0 : c.width;
    // Sixteen bytes beyond the block minimum, and eight beyond the line-averaging minimum for
    // chroma below, leave room in each row where a write past the extent would show.
    job.lumaStride = test::block_min_stride(width) + 16;
    job.chromaStride =
        test::bob_min_stride(c.chroma_format == 0 || c.chroma_format == 1 ? width / 2 : width) + 8;
    // At least one row is allocated so that the plane is not null even when the job's height is 1
    // or -8. An odd height keeps its last row: with 577 rows the final one is present and
    // compared.
    const int32_t rows = c.height < 1 ? 1 : c.height;
    const int32_t chroma_rows = c.chroma_h < 1 ? 1 : c.chroma_h;

    Frames start;
    for (int k = 0; k < kPlaneCount; ++k) {
        // The shift binds tighter than the mask, so this tests bit k: a mask of 8 leaves out only
        // refY.
        if ((c.nulls >> k & 1u) != 0) continue;
        const bool luma = k == kCurY || k == kRefY;
        // The offsets run from 0 for curY to 20 for refV, so the planes of a job do not share one
        // misalignment.
        Plane plane(luma ? job.lumaStride : job.chromaStride, luma ? rows : chroma_rows,
                    static_cast<size_t>(4 * k));
        test::fill(rng, plane.arena().data(), plane.arena().size(), Content::kUniform);
        start.planes[k].emplace(plane);
    }
    // Half of the luma blocks of the reference equal to the current frame, so that both
    // decisions occur.
    if (start.planes[kCurY] && start.planes[kRefY]) {
        Plane& cur = *start.planes[kCurY];
        Plane& ref = *start.planes[kRefY];
        // Copies a checkerboard of 16 by 16 blocks. In rows 0 to 15, samples 0 to 15 match the
        // current frame and 16 to 31 stay random; in rows 16 to 31 the two swap. The loop runs
        // over the full stride.
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t x = 0; x < job.lumaStride; ++x)
                if ((x / 16 + r / 16) % 2 == 0) ref.row(r)[x] = cur.row(r)[x];
    }

    // Both copies are taken before anything runs, and `start` stays untouched for the model's own
    // run further down.
    Frames expected = start;
    Frames actual = start;
    expect(c, expected.aim(job), expected);
    const DeinterlaceParams record = actual.aim(job);
    DeinterlaceSafe(&record);
    const std::string diff = expected.difference(actual);
    EXPECT_TRUE(diff.empty()) << describe(job, start) << "\n" << diff;

    // Also against the model's own frame job: the two expectations must agree.
    Frames modelled = start;
    model::deinterlace_frame(modelled.aim(job));
    EXPECT_EQ(modelled.difference(actual), "") << "model frame job disagrees";
}

// With the empty prefix a case is named FrameEdge.MatchesTheSpelledOutGeometry/Method2002, which
// is the form a test filter needs.
INSTANTIATE_TEST_SUITE_P(, FrameEdge, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
