// SPDX-License-Identifier: BSD-2-Clause
// clamp_diff_test.cpp: method 3003's luma and chroma routines of every target against the model.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/model.h"
#include "model/model_backend.h"
#include "support/harness.h"
#include "support/planes.h"
#include "support/targets.h"

namespace {

using deint::Backend;
using test::Content;
using test::Plane;
using test::Rng;
using test::StrideKind;

constexpr int32_t kTopFields[] = {1, 0, 2, -1, INT32_MIN, 0};

// How the reference relates to the current plane.
enum class Reference {
    kIndependent,   // unrelated content: blocks pass the fast threshold
    kIdentical,     // an equal copy: every measured block is static
    kSameBuffer,    // the current plane itself (a lone frame), read as delivered
    kNoisy,         // the current plane plus small noise: moving blocks, the clamp at work
    kMissingMoved,  // kept rows equal, missing rows apart: the temporal difference sets the band
    kThinLines,     // flat kept rows, lines of the missing field in both frames at other levels:
                    // the spatial terms vanish and the clamp binds on the temporal difference
    kNearMoving,    // block sums just below, at and just above the frame threshold (512)
    kNearFast,      // the same around the fast threshold (4096)
    kAbsent,        // no reference (chroma: line averaging)
};
// kNearMoving twice: the threshold that luma and chroma share is picked more often.
constexpr Reference kReferences[] = {
    Reference::kIndependent,  Reference::kIdentical, Reference::kSameBuffer, Reference::kNoisy,
    Reference::kMissingMoved, Reference::kThinLines, Reference::kNearMoving, Reference::kNearMoving,
    Reference::kNearFast,     Reference::kAbsent};

const char* name_of(Reference reference) {
    switch (reference) {
        case Reference::kIndependent:
            return "independent";
        case Reference::kIdentical:
            return "identical copy";
        case Reference::kSameBuffer:
            return "same buffer";
        case Reference::kNoisy:
            return "noisy copy";
        case Reference::kMissingMoved:
            return "missing rows apart";
        case Reference::kThinLines:
            return "thin lines";
        case Reference::kNearMoving:
            return "sums near 512";
        case Reference::kNearFast:
            return "sums near 4096";
        case Reference::kAbsent:
            return "absent";
    }
    return "?";
}

size_t random_misalign(Rng& rng) { return static_cast<size_t>(4 * rng.uniform(0, 15)); }

class ClampDiff : public test::TargetTest {
protected:
    const Backend& target() const { return *GetParam(); }

    // The reference for `cur`, in `ref` (same geometry).
    static void make_reference(Rng& rng, Reference reference, Content content, Plane& cur,
                               Plane& ref, int32_t width, int32_t height, int32_t top,
                               bool chroma) {
        if (reference == Reference::kThinLines) {
            // Every third missing row a line, brighter in `cur` than in `ref`.
            const auto bytes = static_cast<size_t>(cur.stride() < 0 ? -cur.stride() : cur.stride());
            const int base = static_cast<int>(rng.uniform(0, 255));
            const int line = static_cast<int>(rng.uniform(0, 255));
            const int apart = static_cast<int>(rng.uniform(1, 60));
            for (int32_t r = 0; r < height; ++r) {
                const bool missing = (r % 2 == 1) == (top != 0);
                const bool lit = missing && (r / 2) % 3 == 0;
                std::memset(cur.row(r), lit ? line : base, bytes);
                std::memset(ref.row(r), lit ? (line + apart) % 256 : base, bytes);
            }
            return;
        }
        if (reference == Reference::kIndependent) {
            test::fill(rng, ref.arena().data(), ref.arena().size(), content);
            return;
        }
        std::memcpy(ref.arena().data(), cur.arena().data(), ref.arena().size());
        auto shake = [&](uint8_t* bytes, size_t size, int by) {
            for (size_t k = 0; k < size; ++k) {
                const int v = bytes[k] + static_cast<int>(rng.uniform(-by, by));
                bytes[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        };
        const auto row_bytes = static_cast<size_t>(ref.stride() < 0 ? -ref.stride() : ref.stride());
        if (reference == Reference::kNoisy) {
            shake(ref.arena().data(), ref.arena().size(), 6);
        } else if (reference == Reference::kMissingMoved) {
            // Block sums of about 128 x 12: moving, not fast.
            for (int32_t r = top != 0 ? 1 : 0; r < height; r += 2) shake(ref.row(r), row_bytes, 24);
        } else if (reference == Reference::kNearMoving || reference == Reference::kNearFast) {
            // Chroma: its measured blocks, the whole sixteens of line averaging's extent.
            const int32_t shaped = chroma ? model::bob_row_extent(width) & ~15 : width;
            test::shape_block_sums(rng, cur, ref, shaped, height, top != 0,
                                   reference == Reference::kNearMoving ? 512 : 4096,
                                   /*all_rows=*/true, /*kept_noise=*/false);
        }
    }

    // One round: `chroma` runs the chroma routine (any height), else the luma routine (even
    // heights). Both planes are compared whole, guards included: the reference must not change.
    void round(const char* name, bool chroma, int round) {
        Rng rng(test::case_seed(name, static_cast<uint64_t>(round)));
        // Rows past a strip of 1024 columns, and widths of one block or less.
        constexpr int32_t kWideWidths[] = {1008, 1023, 1024, 1025, 1040, 2047, 2063, 3000};
        constexpr int32_t kWidths[] = {0, 1, 4, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40, 47, 48, 70};
        constexpr int32_t kLumaHeights[] = {2, 4, 6, 8, 16, 18, 20, 22, 34, 36, 38, 52};
        const bool wide = rng.chance(6);
        const int32_t width = wide             ? rng.pick(kWideWidths)
                              : rng.chance(50) ? rng.pick(kWidths)
                                               : static_cast<int32_t>(rng.uniform(0, 80));
        const int32_t height = chroma ? static_cast<int32_t>(rng.uniform(2, wide ? 12 : 41))
                               : rng.chance(60)
                                   ? rng.pick(kLumaHeights)
                                   : 2 * static_cast<int32_t>(rng.uniform(1, wide ? 10 : 30));
        const int32_t top = rng.pick(kTopFields);
        const StrideKind kind = test::kAllStrideKinds[round % 4];
        const int32_t minimum =
            chroma ? test::bob_min_stride(width) : test::block_min_stride(width);
        const int32_t stride = test::make_stride(rng, minimum, kind);
        const Content content = test::kAllContents[(round / 4) % 4];
        Reference reference = rng.pick(kReferences);
        // Chroma has no fast kind; luma without a reference writes nothing.
        if (chroma && reference == Reference::kNearFast) reference = Reference::kNearMoving;
        if (!chroma && reference == Reference::kAbsent) reference = Reference::kNoisy;

        Plane cur(stride, height, random_misalign(rng));
        Plane ref(stride, height, random_misalign(rng));
        test::fill(rng, cur.arena().data(), cur.arena().size(), content);
        make_reference(rng, reference, content, cur, ref, width, height, top, chroma);

        Plane expected_cur = cur, expected_ref = ref;
        Plane actual_cur = cur, actual_ref = ref;
        auto* model_routine = chroma ? model::kBackend.clamp_rows : model::kBackend.block_clamp;
        auto* routine = chroma ? target().clamp_rows : target().block_clamp;
        const bool same = reference == Reference::kSameBuffer;
        const bool absent = reference == Reference::kAbsent;
        model_routine(expected_cur.row0(),
                      absent ? nullptr
                      : same ? expected_cur.row0()
                             : expected_ref.row0(),
                      stride, width, height, top);
        routine(actual_cur.row0(),
                absent ? nullptr
                : same ? actual_cur.row0()
                       : actual_ref.row0(),
                stride, width, height, top);

        std::string diff = expected_cur.difference("cur", actual_cur);
        const std::string ref_diff = expected_ref.difference("ref", actual_ref);
        if (!ref_diff.empty()) diff += (diff.empty() ? "" : "\n") + ref_diff;
        if (!diff.empty()) {
            FAIL() << target().name << ": " << name << " width " << width << " height " << height
                   << " stride " << stride << " (" << test::name_of(kind) << ") topField " << top
                   << " reference " << name_of(reference) << " content " << test::name_of(content)
                   << ", round " << round << "\n"
                   << diff << "\n"
                   << test::seed_note();
        }
    }
};

TEST_P(ClampDiff, LumaBlocks) {
    const int n = test::rounds(800);
    for (int r = 0; r < n && !HasFatalFailure(); ++r) round("block_clamp", false, r);
}

TEST_P(ClampDiff, ChromaRows) {
    if (target().clamp_rows == nullptr) GTEST_SKIP() << "reached through the frame tests";
    const int n = test::rounds(800);
    for (int r = 0; r < n && !HasFatalFailure(); ++r) round("clamp_rows", true, r);
}

INSTANTIATE_TEST_SUITE_P(, ClampDiff, test::each_target(), test::TargetName());

}  // namespace
