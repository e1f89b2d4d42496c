// SPDX-License-Identifier: BSD-2-Clause
// host_layer_test.cpp: the host layer against the library it describes and against plain models.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "deinterlace.h"
#include "deinterlace_host.h"

namespace {

// Fixed, and used with raw std::mt19937 output whose sequence the C++ standard defines, so each
// run draws the same bytes and a failure can be reproduced.
constexpr uint32_t kSeed = 20261225;
constexpr uint8_t kGuard = 0x99;

// Hands out the pointers that deint_host_method_at returns. Tests compare them by address, so a
// lookup by name or id must lead to the same table entry, not to an equal copy.
std::vector<const DeintHostMethod*> all_methods() {
    std::vector<const DeintHostMethod*> out;
    for (int32_t i = 0; i < deint_host_method_count(); ++i) out.push_back(deint_host_method_at(i));
    return out;
}

// --- methods ---------------------------------------------------------------------------------

// Line averaging, then the catalogue in its order, then the methods outside it (3003 first): a
// catalogued method the hosts do not list, or one listed out of order, fails here.
TEST(HostMethods, AreLineAveragingThenTheCatalogueThenTheClamp) {
    DeinterlaceMethodInfo table[DEINT_CATALOGUE_SIZE] = {};
    int32_t count = 0;
    InitDeinterlaceSafe(table, &count);
    std::vector<int32_t> expected = {DEINT_BOB};
    for (int32_t i = 0; i < count; ++i) expected.push_back(table[i].id);
    expected.push_back(DEINT_BLOCK_FRAME_SAD_CLAMP);
    std::vector<int32_t> listed;
    for (const DeintHostMethod* m : all_methods()) listed.push_back(m->id);
    // Methods added after 3003 outside the catalogue follow it.
    ASSERT_GE(listed.size(), expected.size());
    for (size_t i = expected.size(); i < listed.size(); ++i)
        expected.push_back(deint_host_method_at(static_cast<int32_t>(i))->display_name != nullptr
                               ? listed[i]
                               : -1);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(deint_host_method_at(-1), nullptr);
    EXPECT_EQ(deint_host_method_at(deint_host_method_count()), nullptr);
    ASSERT_NE(deint_host_method_by_id(DEINT_HOST_DEFAULT_METHOD), nullptr);
}

TEST(HostMethods, NamesAreUniqueAndFindTheirMethod) {
    std::set<std::string> names;
    for (const DeintHostMethod* m : all_methods()) {
        SCOPED_TRACE(m->name);
        // insert() reports false in `second` when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(m->name).second) << "short name given twice";
        EXPECT_EQ(deint_host_method_by_text(m->name, std::strlen(m->name)), m);
        // The decimal id must find the same entry as the name. A name spelled like another
        // method's id would therefore fail one of the two lookups.
        const std::string id = std::to_string(m->id);
        EXPECT_EQ(deint_host_method_by_text(id.data(), id.size()), m);
        EXPECT_EQ(deint_host_method_by_id(m->id), m);
    }
}

TEST(HostMethods, TextThatNamesNoMethod) {
    struct Case {
        const char* text;
        // nullopt means that the lookup must return null.
        std::optional<int32_t> id;
    };
    // The numeric cases sit around the limits of int32_t: 2147483648 is one above its maximum, and
    // 4294969300 is 4294967296 + 2004, which a 32-bit accumulator would wrap to the valid id 2004.
    const Case cases[] = {
        {"02004", 2004},  // decimal, as the tool has always read it
        {"-0", 0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+2004", std::nullopt},
        {"2004 ", std::nullopt},
        {"Bob", std::nullopt},
        {"bob-", std::nullopt},
        {"2009", std::nullopt},
        {"1", std::nullopt},
        {"-2147483648", std::nullopt},
        {"2147483648", std::nullopt},
        {"4294969300", std::nullopt},  // 2004 modulo 2^32
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DeintHostMethod* m = deint_host_method_by_text(c.text, std::strlen(c.text));
        // Has to be an ASSERT: it ties a non-null result to a present id, so dereferencing c.id
        // below cannot happen on an empty optional.
        ASSERT_EQ(m != nullptr, c.id.has_value());
        if (m != nullptr) {
            EXPECT_EQ(m->id, *c.id);
        }
    }
    // Only `length` bytes are read: "bob" inside a longer buffer.
    EXPECT_EQ(deint_host_method_by_text("bobcat", 3)->id, DEINT_BOB);
    // 1 is no method's id. The role query has no way to say "unknown" here and is expected to
    // answer "alone" for it.
    EXPECT_EQ(deint_host_method_by_id(1), nullptr);
    EXPECT_EQ(deint_host_role(1), DEINT_HOST_ROLE_ALONE);
}

// Each method's role as the library shows it: a reference method reads the second luma plane
// and leaves it, a pair method rewrites it, the others ignore it.
TEST(HostMethods, RolesAreWhatTheLibraryDoesWithTheSecondFrame) {
    // The stride equals the width, so the rows are contiguous and a plane is 32 * 36 = 1152 bytes.
    constexpr int32_t kWidth = 32, kHeight = 36, kStride = 32;
    std::mt19937 rng(kSeed);
    std::vector<uint8_t> cur(kStride * kHeight), still(cur.size()), moving(cur.size());
    for (uint8_t& b : cur) b = static_cast<uint8_t>(rng());
    // The same frame but for its first sixteen rows, which differ strongly.
    moving = cur;
    // Flipping the top bit moves each sample by exactly 128. It covers the first 16 * 32 = 512
    // bytes, and the other 20 rows stay equal to the current frame, so a method meets both changed
    // and unchanged areas.
    for (int i = 0; i < 16 * kStride; ++i) moving[i] = static_cast<uint8_t>(cur[i] ^ 0x80);
    for (const DeintHostMethod* m : all_methods()) {
        SCOPED_TRACE(m->name);
        // Both planes are private copies: `second` is passed by value and `frame` is copied from
        // `cur`. A method that rewrites its input thus cannot disturb the next run or the next
        // method.
        auto run = [&](std::vector<uint8_t> second, std::vector<uint8_t>* second_after) {
            std::vector<uint8_t> frame = cur;
            // Value initialisation leaves the chroma pointers null, so the job carries luma only.
            DeinterlaceParams job{};
            job.curY = frame.data();
            job.refY = second.data();
            job.lumaStride = kStride;
            job.chromaFormat = 2;
            job.width = kWidth;
            job.height = kHeight;
            job.method = m->id;
            DeinterlaceSafe(&job);
            *second_after = second;
            return frame;
        };
        std::vector<uint8_t> after_still, after_moving;
        // The two runs differ in nothing but the second plane, so a difference between the
        // returned frames can only come from the method reading it.
        const std::vector<uint8_t> with_still = run(cur, &after_still);
        const std::vector<uint8_t> with_moving = run(moving, &after_moving);
        const bool reads = with_still != with_moving;
        // Each second plane is compared with its content before the call, and a change in either
        // run counts as writing. The expected pairs of reads and writes are false/false for alone,
        // true/false for reference and true/true for pair.
        const bool writes = after_still != cur || after_moving != moving;
        EXPECT_EQ(reads, m->role != DEINT_HOST_ROLE_ALONE);
        EXPECT_EQ(writes, m->role == DEINT_HOST_ROLE_PAIR);
    }
}

// The chroma facts of each row as the library shows them: a method that says it reads the
// reference's chroma gives other chroma for other reference chroma, and every other method the
// same; a method whose chroma is line-averaged gives the line average of each plane; a pair
// method rewrites the partner's chroma too; the planes a host passes of the second frame are
// those the library reads or rewrites.
TEST(HostMethods, ReferenceChromaIsReadWhereTheTableSays) {
    constexpr int32_t kWidth = 32, kHeight = 36, kStride = 32;
    std::mt19937 rng(kSeed);
    std::vector<uint8_t> luma(kStride * kHeight), chroma(luma.size()), moved(luma.size());
    for (uint8_t& b : luma) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : chroma) b = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < moved.size(); ++i) moved[i] = static_cast<uint8_t>(chroma[i] ^ 0x40);
    std::vector<uint8_t> averaged = chroma;
    deint_bob(averaged.data(), kStride, kWidth, kHeight, 1);
    for (const DeintHostMethod* m : all_methods()) {
        SCOPED_TRACE(m->name);
        bool partner_rewritten = false;
        auto run = [&](std::vector<uint8_t> ref_chroma) {
            std::vector<uint8_t> y = luma, u = chroma, ref_y = luma;
            const std::vector<uint8_t> ref_before = ref_chroma;
            DeinterlaceParams job{};
            job.curY = y.data();
            job.curU = u.data();
            job.refY = ref_y.data();
            job.refU = ref_chroma.data();
            job.lumaStride = kStride;
            job.chromaStride = kStride;
            job.chromaFormat = 2;
            job.width = kWidth;
            job.height = kHeight;
            job.method = m->id;
            DeinterlaceSafe(&job);
            partner_rewritten = partner_rewritten || ref_chroma != ref_before;
            return u;
        };
        const std::vector<uint8_t> with_same = run(chroma);
        const bool reads = with_same != run(moved);
        EXPECT_EQ(reads, deint_host_reads_reference_chroma(m->id) != 0);
        if (deint_host_reads_reference_chroma(m->id) != 0) {
            EXPECT_EQ(m->role, DEINT_HOST_ROLE_REFERENCE);
        }
        EXPECT_EQ(with_same == averaged, m->chroma == DEINT_HOST_CHROMA_LINE_AVERAGED);
        EXPECT_EQ(partner_rewritten, m->role == DEINT_HOST_ROLE_PAIR);
        EXPECT_EQ(m->second == DEINT_HOST_SECOND_ALL, reads || partner_rewritten);
        EXPECT_EQ(m->second == DEINT_HOST_SECOND_NONE, m->role == DEINT_HOST_ROLE_ALONE);
        EXPECT_EQ(m->neighbour == DEINT_HOST_NEIGHBOUR_PREVIOUS,
                  m->role == DEINT_HOST_ROLE_REFERENCE);
    }
    EXPECT_EQ(deint_host_reads_reference_chroma(1), 0);
}

// The luma fact of each row as the library shows it, at widths on and off the extents' steps:
// a method that writes nothing leaves the frame's luma (and a partner's) as it came; a
// line-averaging one gives the line average; every method leaves the kept rows and every
// column from its extent on alone, in the frame's plane and in the partner's.
TEST(HostMethods, LumaIsWrittenWhereTheTableSays) {
    constexpr int32_t kHeight = 36, kStride = 96;
    std::mt19937 rng(kSeed);
    for (const int32_t width : {8, 40, 64}) {
        std::vector<uint8_t> cur(kStride * kHeight), moving(cur.size());
        for (uint8_t& b : cur) b = static_cast<uint8_t>(rng());
        moving = cur;
        for (int i = 0; i < 16 * kStride; ++i) moving[i] = static_cast<uint8_t>(cur[i] ^ 0x80);
        std::vector<uint8_t> averaged = cur;
        deint_bob(averaged.data(), kStride, width, kHeight, 1);
        for (const DeintHostMethod* m : all_methods()) {
            SCOPED_TRACE(std::string(m->name) + " at width " + std::to_string(width));
            ASSERT_EQ(deint_host_luma_work(m->id), m->luma);
            std::vector<uint8_t> frame = cur, second = moving;
            DeinterlaceParams job{};
            job.curY = frame.data();
            job.refY = second.data();
            job.lumaStride = kStride;
            job.chromaFormat = 2;
            job.width = width;
            job.height = kHeight;
            job.method = m->id;
            DeinterlaceSafe(&job);
            const int32_t extent =
                m->luma == DEINT_HOST_LUMA_LINE_AVERAGED ? deint_host_line_average_extent(width)
                : m->luma == DEINT_HOST_LUMA_BLOCKS      ? deint_host_block_extent(width)
                                                         : 0;
            ASSERT_LE(extent, kStride);
            // A block method writes columns that line averaging would not (a wider extent).
            const int32_t narrower = deint_host_line_average_extent(width);
            bool changed = false, past_narrower = false;
            for (int32_t y = 0; y < kHeight; ++y) {
                for (int32_t x = 0; x < kStride; ++x) {
                    const size_t at = static_cast<size_t>(y * kStride + x);
                    const bool may_write = y % 2 == 1 && x < extent;
                    if (!may_write) {
                        ASSERT_EQ(frame[at], cur[at]) << "row " << y << ", column " << x;
                        ASSERT_EQ(second[at], moving[at])
                            << "partner's row " << y << ", column " << x;
                    }
                    if (x < width) changed = changed || frame[at] != cur[at];
                    if (x >= narrower) past_narrower = past_narrower || frame[at] != cur[at];
                    if (m->luma == DEINT_HOST_LUMA_LINE_AVERAGED && x < width) {
                        ASSERT_EQ(frame[at], averaged[at]) << "row " << y << ", column " << x;
                    }
                }
            }
            EXPECT_EQ(changed, m->luma != DEINT_HOST_LUMA_NONE);
            if (deint_host_block_extent(width) > narrower) {
                EXPECT_EQ(past_narrower, m->luma == DEINT_HOST_LUMA_BLOCKS);
            }
        }
    }
    EXPECT_EQ(deint_host_luma_work(1), DEINT_HOST_LUMA_NONE);
}

// A method has a display name of the table's exactly when the catalogue does not name it.
TEST(HostMethods, DisplayNamesComeFromTheCatalogueOrTheTable) {
    DeinterlaceMethodInfo table[DEINT_CATALOGUE_SIZE] = {};
    int32_t count = 0;
    InitDeinterlaceSafe(table, &count);
    for (const DeintHostMethod* m : all_methods()) {
        SCOPED_TRACE(m->name);
        bool catalogued = false;
        for (int32_t i = 0; i < count; ++i) catalogued = catalogued || table[i].id == m->id;
        EXPECT_EQ(m->display_name == nullptr, catalogued);
        if (m->display_name != nullptr) {
            EXPECT_GT(std::strlen(m->display_name), 0u);
        }
    }
}

// --- geometry --------------------------------------------------------------------------------

std::string text_of(const DeintHostPlane& p) {
    // Comparing planes as text lets a failed expectation print the sizes in readable form, as in
    // "7x5 work 8x6 extent 16".
    return std::to_string(p.width) + "x" + std::to_string(p.height) + " work " +
           std::to_string(p.work_width) + "x" + std::to_string(p.work_height) + " extent " +
           std::to_string(p.extent);
}

TEST(HostGeometry, PlanesOfEachSampling) {
    struct Case {
        DeintHostChroma chroma;
        int32_t width, height;
        uint32_t chroma_format;
        std::vector<std::string> planes;
    };
    const Case cases[] = {
        {DEINT_HOST_CHROMA_420,
         720,
         576,
         0,
         {"720x576 work 720x576 extent 720", "360x288 work 360x288 extent 360",
          "360x288 work 360x288 extent 360"}},
        // Odd width: one more column; 4:2:0 height to a multiple of 4.
        {DEINT_HOST_CHROMA_420,
         721,
         578,
         0,
         {"721x578 work 722x580 extent 736", "361x289 work 361x290 extent 368",
          "361x289 work 361x290 extent 368"}},
        {DEINT_HOST_CHROMA_422,
         7,
         5,
         1,
         {"7x5 work 8x6 extent 16", "4x5 work 4x6 extent 16", "4x5 work 4x6 extent 16"}},
        {DEINT_HOST_CHROMA_444,
         33,
         3,
         2,
         {"33x3 work 34x4 extent 48", "33x3 work 34x4 extent 40", "33x3 work 34x4 extent 40"}},
        {DEINT_HOST_CHROMA_GREY, 1, 1, 2, {"1x1 work 2x2 extent 16"}},
        {DEINT_HOST_CHROMA_GREY, 18, 6, 2, {"18x6 work 18x6 extent 32"}},
        // Interleaved chroma: two bytes per sample pair, half the rows.
        {DEINT_HOST_CHROMA_SEMI_420,
         25,
         6,
         0,
         {"25x6 work 26x8 extent 32", "26x3 work 26x4 extent 32"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chroma) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        DeintHostGeometry g{};
        ASSERT_EQ(deint_host_geometry(c.chroma, c.width, c.height, &g), 0);
        EXPECT_EQ(g.chroma_format, c.chroma_format);
        std::vector<std::string> planes;
        for (int32_t p = 0; p < g.plane_count; ++p) planes.push_back(text_of(g.planes[p]));
        EXPECT_EQ(planes, c.planes);
    }
}

// The chroma work sizes are what the library derives from the job's luma size and chroma
// format, for every planar sampling and a spread of sizes.
TEST(HostGeometry, ChromaWorkSizesAreTheLibrarys) {
    // Grey and interleaved chroma are left out because their chroma_format does not describe their
    // planes. Both report 2, the 4:4:4 value, while grey has no second plane and interleaved
    // chroma has half the luma's rows.
    const DeintHostChroma planar[] = {DEINT_HOST_CHROMA_420, DEINT_HOST_CHROMA_422,
                                      DEINT_HOST_CHROMA_444};
    for (DeintHostChroma chroma : planar)
        for (int32_t width = 1; width <= 40; ++width)
            for (int32_t height = 1; height <= 13; ++height) {
                DeintHostGeometry g{};
                ASSERT_EQ(deint_host_geometry(chroma, width, height, &g), 0);
                int32_t cw = 0, ch = 0;
                // The work size goes in, not the picture size, since that is what a job carries.
                // For 7x5 at 4:2:2 the luma work size 8x6 must yield 4x6.
                deint_host_job_chroma_size(g.chroma_format, g.planes[0].work_width,
                                           g.planes[0].work_height, &cw, &ch);
                EXPECT_EQ(g.planes[1].work_width, cw) << chroma << " " << width << "x" << height;
                EXPECT_EQ(g.planes[1].work_height, ch) << chroma << " " << width << "x" << height;
                // This is why 4:2:0 rounds the luma height to a multiple of 4: 578 becomes 580 and
                // gives 290 chroma rows, where a multiple of 2 would leave 289.
                EXPECT_EQ(ch % 2, 0) << "chroma rows come in pairs";
            }
}

TEST(HostGeometry, RefusesSizesAndSamplingsOutsideItsRange) {
    struct Case {
        // Held as a plain int so that the table can also carry values that name no sampling, such
        // as 5 and -1.
        int chroma;
        int32_t width, height;
    };
    const Case cases[] = {{DEINT_HOST_CHROMA_420, 0, 4},
                          {DEINT_HOST_CHROMA_420, 4, 0},
                          {DEINT_HOST_CHROMA_444, -2, 4},
                          {DEINT_HOST_CHROMA_GREY, DEINT_HOST_MAX_DIMENSION + 1, 4},
                          {DEINT_HOST_CHROMA_422, 4, DEINT_HOST_MAX_DIMENSION + 1},
                          {5, 16, 16},
                          {-1, 16, 16}};
    for (const Case& c : cases) {
        DeintHostGeometry g{};
        // An arbitrary marker, which shows that a refused call does not touch plane_count in the
        // caller's struct.
        g.plane_count = 77;
        EXPECT_EQ(
            deint_host_geometry(static_cast<DeintHostChroma>(c.chroma), c.width, c.height, &g), -1)
            << c.chroma << " " << c.width << "x" << c.height;
        EXPECT_EQ(g.plane_count, 77) << "left alone";
    }
    // The limit is inclusive: the largest dimension is accepted in both directions at once, while
    // one more in either was refused above.
    DeintHostGeometry g{};
    EXPECT_EQ(deint_host_geometry(DEINT_HOST_CHROMA_420, DEINT_HOST_MAX_DIMENSION,
                                  DEINT_HOST_MAX_DIMENSION, &g),
              0);
}

// Every method, each plane at the stride of its extent with guard columns beyond: the library
// writes nothing past the extent, and the padded stride is at least the extent.
TEST(HostGeometry, ExtentsCoverEveryColumnTheLibraryWrites) {
    std::mt19937 rng(kSeed);
    // Mostly values at or next to multiples of 8 and 16, where a wrongly rounded extent would show
    // first.
    const int32_t widths[] = {1, 2, 7, 8, 15, 16, 17, 31, 33, 40, 63};
    for (const DeintHostMethod* m : all_methods())
        for (int32_t width : widths) {
            DeintHostGeometry g{};
            ASSERT_EQ(deint_host_geometry(DEINT_HOST_CHROMA_420, width, 20, &g), 0);
            constexpr int32_t kSlack = 16;
            std::vector<std::vector<uint8_t>> planes;
            // Planes 0 to 2 are the current frame's Y, U and V, and 3 to 5 are the reference's. p
            // % 3 maps both sets to the same geometry.
            for (int32_t p = 0; p < 6; ++p) {
                const DeintHostPlane& plane = g.planes[p % 3];
                EXPECT_GE(deint_host_padded_stride(&plane), plane.extent);
                // The stride is wider than the extent, so each row ends in 16 guard bytes. They
                // lie directly before the next row, and so also reveal a write to the left of any
                // row but the first.
                const int32_t stride = plane.extent + kSlack;
                std::vector<uint8_t> bytes(static_cast<size_t>(stride * plane.work_height));
                for (int32_t r = 0; r < plane.work_height; ++r)
                    for (int32_t c = 0; c < stride; ++c)
                        bytes[r * stride + c] =
                            c < plane.extent ? static_cast<uint8_t>(rng()) : kGuard;
                planes.push_back(std::move(bytes));
            }
            DeinterlaceParams job{};
            job.curY = planes[0].data();
            job.curU = planes[1].data();
            job.curV = planes[2].data();
            job.refY = planes[3].data();
            job.refU = planes[4].data();
            job.refV = planes[5].data();
            job.lumaStride = g.planes[0].extent + kSlack;
            // The job has a single chroma stride. Taking it from plane 1 also fits plane 2,
            // because U and V have equal extents.
            job.chromaStride = g.planes[1].extent + kSlack;
            job.chromaFormat = g.chroma_format;
            // The library gets the rounded work size. An odd width such as 7 is thus handed over
            // as 8.
            job.width = g.planes[0].work_width;
            job.height = g.planes[0].work_height;
            job.method = m->id;
            DeinterlaceSafe(&job);
            // The reference planes are checked too, since pair methods write to them as well.
            for (int32_t p = 0; p < 6; ++p) {
                const DeintHostPlane& plane = g.planes[p % 3];
                const int32_t stride = plane.extent + kSlack;
                for (int32_t r = 0; r < plane.work_height; ++r)
                    for (int32_t c = plane.extent; c < stride; ++c)
                        ASSERT_EQ(planes[p][r * stride + c], kGuard)
                            << m->name << " width " << width << " plane " << p << " row " << r
                            << " column " << c;
            }
        }
}

// The padding against a plain per-sample model, on random planes with guard bytes past
// `columns`, for odd widths, extra rows and both choices of `columns` (extent and stride).
TEST(HostPadding, MatchesThePerSampleModel) {
    std::mt19937 rng(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    const DeintHostChroma samplings[] = {DEINT_HOST_CHROMA_420, DEINT_HOST_CHROMA_422,
                                         DEINT_HOST_CHROMA_444, DEINT_HOST_CHROMA_GREY,
                                         DEINT_HOST_CHROMA_SEMI_420};
    for (int round = 0; round < 60; ++round) {
        const DeintHostChroma chroma = samplings[rng() % 5];
        const int32_t width = 1 + static_cast<int32_t>(rng() % 50);
        const int32_t height = 1 + static_cast<int32_t>(rng() % 12);
        DeintHostGeometry g{};
        ASSERT_EQ(deint_host_geometry(chroma, width, height, &g), 0);
        for (int32_t p = 0; p < g.plane_count; ++p) {
            const DeintHostPlane& plane = g.planes[p];
            // Eight bytes past the padded stride belong to no call's `columns`, so they must
            // survive in every round.
            const int32_t stride = deint_host_padded_stride(&plane) + 8;
            // Odd rounds fill up to the extent and even rounds up to the padded stride. Where the
            // two differ, an odd round also checks that the bytes between them are left alone.
            const int32_t columns = round % 2 ? plane.extent : stride - 8;
            SCOPED_TRACE("round " + std::to_string(round) + " sampling " + std::to_string(chroma) +
                         " " + std::to_string(width) + "x" + std::to_string(height) + " plane " +
                         std::to_string(p) + " columns " + std::to_string(columns));
            // One row more than the work height, to catch a fill that runs past the bottom.
            std::vector<uint8_t> bytes(static_cast<size_t>(stride * (plane.work_height + 1)));
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
            // Starts as a copy of the random bytes, so whatever the model below does not assign is
            // expected to stay unchanged.
            std::vector<uint8_t> expected = bytes;
            auto at = [&](std::vector<uint8_t>& v, int32_t r, int32_t c) -> uint8_t& {
                return v[static_cast<size_t>(r * stride + c)];
            };
            for (int32_t r = 0; r < plane.work_height; ++r)
                for (int32_t c = 0; c < columns; ++c) {
                    // Extra rows copy from two rows up, which keeps them in the same field, or
                    // from row 0 when the picture has one row. Going downwards matters, as the
                    // source may itself be padding: a 4:2:0 luma plane of height 5 has 8 work
                    // rows, and row 7 copies row 5, which copied row 3. The source row's column
                    // padding comes along. In picture rows, width 7 with work width 8 and extent
                    // 16 repeats column 6 in column 7 and puts zeros in 8 to 15.
                    if (r >= plane.height)
                        at(expected, r, c) = at(expected, r >= 2 ? r - 2 : r - 1, c);
                    else if (c >= plane.work_width)
                        at(expected, r, c) = 0;
                    else if (c >= plane.width)
                        at(expected, r, c) = at(expected, r, plane.width - 1);
                }
            deint_host_fill_padding(bytes.data(), stride, &plane, columns);
            // Covers the whole buffer, including the guard columns and the extra row.
            for (size_t i = 0; i < bytes.size(); ++i)
                ASSERT_EQ(bytes[i], expected[i])
                    << "row " << i / stride << " column " << i % stride;
        }
    }
}

// --- jobs ------------------------------------------------------------------------------------

// A frame of one sampling in padded planes of the host layer's strides, with guard rows below.
struct HostFrame {
    DeintHostGeometry g{};
    std::vector<std::vector<uint8_t>> planes;
    std::vector<int32_t> strides;

    HostFrame(DeintHostChroma chroma, int32_t width, int32_t height) {
        EXPECT_EQ(deint_host_geometry(chroma, width, height, &g), 0);
        for (int32_t p = 0; p < g.plane_count; ++p) {
            strides.push_back(deint_host_padded_stride(&g.planes[p]));
            planes.emplace_back(static_cast<size_t>(strides[p] * (g.planes[p].work_height + 2)),
                                kGuard);
        }
    }
    uint8_t& at(int32_t p, int32_t r, int32_t c) {
        return planes[p][static_cast<size_t>(r * strides[p] + c)];
    }
    DeintHostFrame host() {
        DeintHostFrame f{};
        for (int32_t p = 0; p < g.plane_count; ++p) {
            f.data[p] = planes[p].data();
            f.stride[p] = strides[p];
        }
        return f;
    }
    void fill_padding() {
        for (int32_t p = 0; p < g.plane_count; ++p)
            deint_host_fill_padding(planes[p].data(), strides[p], &g.planes[p], strides[p]);
    }
    // The stream's samples of every plane, then the guard rows below the work rows.
    std::vector<uint8_t> picture() {
        std::vector<uint8_t> out;
        for (int32_t p = 0; p < g.plane_count; ++p)
            for (int32_t r = 0; r < g.planes[p].height; ++r)
                for (int32_t c = 0; c < g.planes[p].width; ++c) out.push_back(at(p, r, c));
        for (int32_t p = 0; p < g.plane_count; ++p)
            out.insert(out.end(), planes[p].end() - 2 * strides[p], planes[p].end());
        return out;
    }
};

// A 4:2:0 frame and the same samples with chroma interleaved, U first (NV12) or V first (NV21).
HostFrame interleaved(HostFrame& planar, bool v_first) {
    HostFrame out(DEINT_HOST_CHROMA_SEMI_420, planar.g.planes[0].width, planar.g.planes[0].height);
    for (int32_t r = 0; r < planar.g.planes[0].height; ++r)
        for (int32_t c = 0; c < planar.g.planes[0].width; ++c) out.at(0, r, c) = planar.at(0, r, c);
    for (int32_t r = 0; r < planar.g.planes[1].height; ++r)
        for (int32_t c = 0; c < planar.g.planes[1].width; ++c) {
            out.at(1, r, 2 * c) = planar.at(v_first ? 2 : 1, r, c);
            out.at(1, r, 2 * c + 1) = planar.at(v_first ? 1 : 2, r, c);
        }
    out.fill_padding();
    return out;
}

// Every method through the host layer's job: NV12 and NV21 give the 4:2:0 picture byte for byte
// (luma, chroma and a partner's planes), on random frames of odd and even sizes, both fields,
// with a second frame that is near the first in some blocks and far in others, or the frame
// itself; the scratch is exactly what the layer asks for and nothing past it is written.
TEST(HostJobs, InterleavedChromaGivesThePlanarPicture) {
    std::mt19937 rng(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    const int32_t sizes[][2] = {{33, 21}, {48, 40}, {17, 35}, {70, 18}, {2, 2}};
    for (const DeintHostMethod* m : all_methods())
        for (const auto& size : sizes)
            for (DeintHostField field : {DEINT_HOST_FIELD_TOP, DEINT_HOST_FIELD_BOTTOM})
                for (bool itself : {false, true}) {
                    SCOPED_TRACE(std::string(m->name) + " " + std::to_string(size[0]) + "x" +
                                 std::to_string(size[1]) + " field " + std::to_string(field) +
                                 (itself ? " with itself" : ""));
                    HostFrame cur(DEINT_HOST_CHROMA_420, size[0], size[1]);
                    HostFrame second = cur;
                    for (int32_t p = 0; p < 3; ++p)
                        for (int32_t r = 0; r < cur.g.planes[p].height; ++r)
                            for (int32_t c = 0; c < cur.g.planes[p].width; ++c) {
                                cur.at(p, r, c) = static_cast<uint8_t>(rng());
                                // Far in the first eight rows, near below.
                                second.at(p, r, c) = static_cast<uint8_t>(
                                    r < 8 ? rng() : cur.at(p, r, c) + rng() % 5 - 2);
                            }
                    cur.fill_padding();
                    second.fill_padding();
                    HostFrame cur12 = interleaved(cur, false),
                              second12 = interleaved(second, false);
                    HostFrame cur21 = interleaved(cur, true), second21 = interleaved(second, true);

                    auto run = [&](HostFrame& c, HostFrame& s) {
                        const DeintHostFrame hc = c.host(), hs = itself ? hc : s.host();
                        const size_t bytes = deint_host_job_scratch_size(&c.g, m->id);
                        EXPECT_EQ(bytes == 0, c.g.chroma != DEINT_HOST_CHROMA_SEMI_420);
                        std::vector<uint32_t> words(bytes / 4 + 4, 0x99999999u);
                        uint8_t* scratch = reinterpret_cast<uint8_t*>(words.data());
                        DeinterlaceParams job{};
                        ASSERT_EQ(deint_host_job(&c.g, m->id, field, &hc, &hs, scratch, &job), 0);
                        DeinterlaceSafe(&job);
                        deint_host_job_finish(&c.g, &job, &hc, &hs);
                        for (size_t i = bytes; i < words.size() * 4; ++i)
                            ASSERT_EQ(scratch[i], kGuard) << "past the scratch, byte " << i;
                    };
                    run(cur, second);
                    run(cur12, second12);
                    run(cur21, second21);
                    // What the 4:2:0 path gave, interleaved, is what the interleaved paths gave.
                    const bool partner = m->role == DEINT_HOST_ROLE_PAIR && !itself;
                    EXPECT_EQ(interleaved(cur, false).picture(), cur12.picture());
                    EXPECT_EQ(interleaved(cur, true).picture(), cur21.picture());
                    if (partner) {
                        EXPECT_EQ(interleaved(second, false).picture(), second12.picture());
                        EXPECT_EQ(interleaved(second, true).picture(), second21.picture());
                    }
                }
}

// The job's fields, and the frames that make no job.
TEST(HostJobs, FieldsAndRefusals) {
    HostFrame cur(DEINT_HOST_CHROMA_422, 30, 10), second(DEINT_HOST_CHROMA_422, 30, 10);
    const DeintHostFrame c = cur.host(), s = second.host();
    for (const DeintHostMethod* m : all_methods()) {
        SCOPED_TRACE(m->name);
        DeinterlaceParams job{};
        ASSERT_EQ(deint_host_job(&cur.g, m->id, DEINT_HOST_FIELD_BOTTOM, &c, &s, nullptr, &job), 0);
        EXPECT_EQ(job.curY, c.data[0]);
        EXPECT_EQ(job.curU, c.data[1]);
        EXPECT_EQ(job.curV, c.data[2]);
        EXPECT_EQ(job.refY, m->second != DEINT_HOST_SECOND_NONE ? s.data[0] : nullptr);
        EXPECT_EQ(job.refU, m->second == DEINT_HOST_SECOND_ALL ? s.data[1] : nullptr);
        EXPECT_EQ(job.refV, m->second == DEINT_HOST_SECOND_ALL ? s.data[2] : nullptr);
        EXPECT_EQ(job.lumaStride, c.stride[0]);
        EXPECT_EQ(job.chromaStride, c.stride[1]);
        EXPECT_EQ(job.chromaFormat, 1u);
        EXPECT_EQ(job.width, 30);
        EXPECT_EQ(job.height, 10);
        EXPECT_EQ(job.field, 1u);
        EXPECT_EQ(job.method, m->id);
    }
    DeinterlaceParams untouched{};
    untouched.width = 77;
    DeintHostFrame narrow = s;
    narrow.stride[0] += 4;
    DeintHostFrame missing = c;
    missing.data[2] = nullptr;
    struct Case {
        const char* what;
        DeintHostField field;
        const DeintHostFrame* cur;
        const DeintHostFrame* second;
        int32_t method;
    };
    const Case cases[] = {
        {"no field", DEINT_HOST_FIELD_NONE, &c, &s, DEINT_BOB},
        {"a missing plane", DEINT_HOST_FIELD_TOP, &missing, &s, DEINT_BOB},
        {"a second luma stride of its own", DEINT_HOST_FIELD_TOP, &c, &narrow,
         DEINT_BLOCK_FRAME_SAD_BOB},
    };
    for (const Case& k : cases) {
        DeinterlaceParams job = untouched;
        EXPECT_EQ(deint_host_job(&cur.g, k.method, k.field, k.cur, k.second, nullptr, &job), -1)
            << k.what;
        EXPECT_EQ(job.width, 77) << k.what << ": left alone";
    }
    // The second frame's luma stride does not matter to a method that does not read it.
    DeinterlaceParams job{};
    EXPECT_EQ(deint_host_job(&cur.g, DEINT_BOB, DEINT_HOST_FIELD_TOP, &c, &narrow, nullptr, &job),
              0);
    // Interleaved chroma needs its scratch.
    HostFrame semi(DEINT_HOST_CHROMA_SEMI_420, 30, 10);
    const DeintHostFrame h = semi.host();
    EXPECT_EQ(deint_host_job(&semi.g, DEINT_BOB, DEINT_HOST_FIELD_TOP, &h, nullptr, nullptr, &job),
              -1);
}

// --- frames ----------------------------------------------------------------------------------

TEST(HostFrames, FirstFieldOfEachChoiceOrderAndTag) {
    using O = DeintHostOrder;
    constexpr DeintHostField T = DEINT_HOST_FIELD_TOP, B = DEINT_HOST_FIELD_BOTTOM,
                             N = DEINT_HOST_FIELD_NONE;
    // The order indexes s and f go through this list, so the table does not depend on the numeric
    // values of the order enum. `keep` is cast directly and does rely on its enumerators being 0
    // to 3 in the table's order.
    const O orders[] = {DEINT_HOST_ORDER_UNKNOWN, DEINT_HOST_ORDER_TOP_FIRST,
                        DEINT_HOST_ORDER_BOTTOM_FIRST, DEINT_HOST_ORDER_PROGRESSIVE,
                        DEINT_HOST_ORDER_MIXED};
    // [keep][stream order][frame tag], orders as listed above.
    const DeintHostField expected[4][5][5] = {
        // auto: the stream's order; a mixed stream's frames by their tag (untagged: top).
        {{T, T, T, T, T}, {T, T, T, T, T}, {B, B, B, B, B}, {N, N, N, N, N}, {T, T, B, N, T}},
        // top, bottom: always.
        {{T, T, T, T, T}, {T, T, T, T, T}, {T, T, T, T, T}, {T, T, T, T, T}, {T, T, T, T, T}},
        {{B, B, B, B, B}, {B, B, B, B, B}, {B, B, B, B, B}, {B, B, B, B, B}, {B, B, B, B, B}},
        // per frame: the tag, else the stream's order (bottom first: bottom, else top).
        {{T, T, B, T, T}, {T, T, B, T, T}, {B, T, B, B, B}, {T, T, B, T, T}, {T, T, B, T, T}},
    };
    for (int keep = 0; keep < 4; ++keep)
        for (int s = 0; s < 5; ++s)
            for (int f = 0; f < 5; ++f)
                EXPECT_EQ(
                    deint_host_first_field(static_cast<DeintHostKeep>(keep), orders[s], orders[f]),
                    expected[keep][s][f])
                    << "keep " << keep << " stream " << s << " frame " << f;
    // Swapping fields leaves "none" as it is, so a passing frame gets no field at double rate
    // either.
    EXPECT_EQ(deint_host_other_field(T), B);
    EXPECT_EQ(deint_host_other_field(B), T);
    EXPECT_EQ(deint_host_other_field(N), N);
}

// Steps as text: P3 passes frame 3, S3<2 rebuilds it against frame 2 (S3 with nothing), R0+1
// pairs frames 0 and 1, A4 pairs frame 4 with a copy of itself; then the outputs' fields.
std::string text_of(const DeintHostStep& step) {
    std::string out;
    switch (step.kind) {
        case DEINT_HOST_STEP_PASS:
            out = "P" + std::to_string(step.frame);
            break;
        case DEINT_HOST_STEP_SINGLE:
            out = "S" + std::to_string(step.frame);
            // The second frame is printed only if there is one, which keeps S0 (no reference)
            // distinct from S0<0 (compared with itself).
            if (step.second != DEINT_HOST_NO_FRAME) out += "<" + std::to_string(step.second);
            break;
        case DEINT_HOST_STEP_PAIR:
            out = "R" + std::to_string(step.frame) + "+" + std::to_string(step.second);
            break;
        case DEINT_HOST_STEP_PAIR_ALONE:
            out = "A" + std::to_string(step.frame);
            break;
    }
    out += ":";
    // One letter per output: a single-rate step ends in one, a double-rate step in two, as in
    // R0+1:bt.
    for (int32_t i = 0; i < step.output_count; ++i)
        out += step.fields[i] == DEINT_HOST_FIELD_TOP      ? "t"
               : step.fields[i] == DEINT_HOST_FIELD_BOTTOM ? "b"
                                                           : "-";
    return out;
}

// Pushes one frame per letter (t top, b bottom, p passes), then finishes; the steps of each
// call, "|" between calls (the last one is finish), and which frames are held after each.
std::string run_sequence(int32_t method, bool double_rate, const std::string& frames,
                         std::string* held) {
    DeintHostSequencer sequencer;
    deint_host_sequencer_init(&sequencer, method, double_rate);
    std::string out;
    DeintHostStep steps[DEINT_HOST_MAX_STEPS];
    // The push or finish call is an argument of note(), so it has run before this body starts:
    // `steps` is filled and the holds queries see the state after the call.
    auto note = [&](int32_t count, int64_t pushed) {
        EXPECT_LE(count, DEINT_HOST_MAX_STEPS);
        for (int32_t i = 0; i < count; ++i) out += (i ? " " : "") + text_of(steps[i]);
        out += "|";
        std::string h;
        // Asks about each frame number up to `pushed`, so a frame that should have been released
        // long ago would still appear. For finish, `pushed` is one past the last frame, a number
        // that must not be held.
        for (int64_t f = 0; f <= pushed; ++f)
            if (deint_host_sequencer_holds(&sequencer, f)) h += std::to_string(f);
        *held += h + "|";
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const DeintHostField field = frames[i] == 't'   ? DEINT_HOST_FIELD_TOP
                                     : frames[i] == 'b' ? DEINT_HOST_FIELD_BOTTOM
                                                        : DEINT_HOST_FIELD_NONE;
        note(deint_host_sequencer_push(&sequencer, static_cast<int64_t>(i), field, steps),
             static_cast<int64_t>(i));
    }
    note(deint_host_sequencer_finish(&sequencer, steps), static_cast<int64_t>(frames.size()));
    // The marker for "no frame" must not count as held, even when the sequencer is keeping
    // nothing.
    EXPECT_FALSE(deint_host_sequencer_holds(&sequencer, DEINT_HOST_NO_FRAME));
    return out;
}

TEST(HostFrames, SequencerDecisions) {
    struct Case {
        int32_t method;
        bool double_rate;
        const char* frames;
        const char* steps;
        const char* held;
    };
    // Both strings have one "|" per push and one for finish. In the "tpb" row frame 0 only waits,
    // frame 1 releases two steps (S0<1:tb P1:--), and frame 2 is compared with 1. Reference
    // methods still hold their last frame after finish ("0|1|2|2|"), whereas pair methods let go
    // of both once paired ("0||2||").
    const Case cases[] = {
        // Alone: every frame at once; at double rate the other field second.
        {DEINT_BOB, false, "tbp", "S0:t|S1:b|P2:-||", "||||"},
        {DEINT_TRY, true, "tp", "S0:tb|P1:--||", "|||"},
        {DEINT_BOB, false, "", "|", "|"},
        // Reference: the first frame waits and is compared with the second; then each with the
        // previous one, passing frames included.
        {DEINT_BLOCK_FIELD_SAD_4TAP, false, "tttt", "|S0<1:t S1<0:t|S2<1:t|S3<2:t||", "0|1|2|3|3|"},
        {DEINT_BLOCK_FRAME_SAD_BOB, true, "tpb", "|S0<1:tb P1:--|S2<1:bt||", "0|1|2|2|"},
        {DEINT_BLOCK_FRAME_SAD_BOB, false, "pt", "|P0:- S1<0:t||", "0|1|1|"},
        // One frame: compared with itself.
        {DEINT_BLOCK_FIELD_SAD_BOB, false, "b", "|S0<0:b|", "0|0|"},
        {DEINT_BLOCK_FRAME_SAD_4TAP, false, "", "|", "|"},
        // Pairs keep the first frame's field; a passing frame flushes a waiting one; an odd
        // frame out is paired with a copy of itself.
        {DEINT_GROUP_FRAME_SAD_4TAP, false, "tbtb", "|R0+1:t||R2+3:t||", "0||2|||"},
        {DEINT_GROUP_FRAME_SAD_BOB, true, "btt", "|R0+1:bt||A2:tb|", "0||2||"},
        {DEINT_GROUP_FRAME_SAD_BOB, false, "tptp", "|A0:t P1:-||A2:t P3:-||", "0||2|||"},
        {DEINT_GROUP_FRAME_SAD_4TAP, true, "pp", "P0:--|P1:--||", "|||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + (c.double_rate ? " double " : " single ") +
                     c.frames);
        std::string held;
        // This call also fills `held`, so it has to come before the comparison below.
        EXPECT_EQ(run_sequence(c.method, c.double_rate, c.frames, &held), c.steps);
        EXPECT_EQ(held, c.held);
    }
}

}  // namespace
