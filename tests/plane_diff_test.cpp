// SPDX-License-Identifier: BSD-2-Clause
// plane_diff_test.cpp: line averaging and the block walks of every target against the model.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>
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

constexpr int32_t kWidths[] = {0,  1,  4,  7,  8,  9,  15, 16, 17, 23, 24, 31,
                               32, 33, 40, 41, 47, 48, 49, 63, 64, 65, 70};
constexpr int32_t kTopFields[] = {1, 0, 2, -1, INT32_MIN, 0};

int32_t random_width(Rng& rng) {
    return rng.chance(50) ? rng.pick(kWidths) : static_cast<int32_t>(rng.uniform(0, 70));
}

size_t random_misalign(Rng& rng) { return static_cast<size_t>(4 * rng.uniform(0, 15)); }

class PlaneDiff : public test::TargetTest {
protected:
    const Backend& target() const { return *GetParam(); }
};

TEST_P(PlaneDiff, LineAveraging) {
    // Odd heights too: the edge rows of an odd plane follow the library's chosen rule.
    constexpr int32_t kHeights[] = {2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 33};
    const int n = test::rounds(1500);
    for (int round = 0; round < n; ++round) {
        Rng rng(test::case_seed("deint_bob", static_cast<uint64_t>(round)));
        // Now and then long rows, for back ends that work on many groups at once.
        constexpr int32_t kLongWidths[] = {127, 128, 129, 255, 257, 1023, 1030, 2047};
        const int32_t width = rng.chance(4) ? rng.pick(kLongWidths) : random_width(rng);
        const int32_t height =
            rng.chance(60) ? rng.pick(kHeights) : static_cast<int32_t>(rng.uniform(2, 40));
        const int32_t top = rng.pick(kTopFields);
        const StrideKind kind = test::kAllStrideKinds[round % 4];
        const int32_t stride = test::make_stride(rng, test::bob_min_stride(width), kind);
        const Content content = test::kAllContents[(round / 4) % 4];

        Plane start(stride, height, random_misalign(rng));
        test::fill(rng, start.arena().data(), start.arena().size(), content);
        Plane expected = start;
        Plane actual = start;
        model::kBackend.bob(expected.row0(), stride, width, height, top);
        target().bob(actual.row0(), stride, width, height, top);

        const std::string diff = expected.difference("plane", actual);
        if (!diff.empty()) {
            FAIL() << target().name << ": deint_bob width " << width << " height " << height
                   << " stride " << stride << " (" << test::name_of(kind) << ") topField " << top
                   << " content " << test::name_of(content) << ", round " << round << "\n"
                   << diff << "\n"
                   << test::seed_note();
        }
    }
}

enum class Routine { kFieldSad, kFrameSad, kPair };

// How the second plane relates to the first.
enum class Pairing {
    kIndependent,     // unrelated content: almost every block moves
    kIdentical,       // an equal copy: every measured block is static
    kSameBuffer,      // the very same plane passed twice
    kNearThreshold,   // block sums just below, at and just above the threshold
    kNearThresholdB,  // field: kept rows scrambled too; frame and pair: only missing rows differ
    kOverlapping,     // the second plane starts a few rows into the first one's buffer
};
constexpr Pairing kPairings[] = {
    Pairing::kIndependent,    Pairing::kIdentical,      Pairing::kSameBuffer,
    Pairing::kNearThreshold,  Pairing::kNearThresholdB, Pairing::kNearThreshold,
    Pairing::kNearThresholdB, Pairing::kOverlapping,    Pairing::kOverlapping};

const char* name_of(Routine routine) {
    switch (routine) {
        case Routine::kFieldSad:
            return "deint_block_field_sad";
        case Routine::kFrameSad:
            return "deint_block_frame_sad";
        case Routine::kPair:
            return "deint_block_pair";
    }
    return "?";
}

const char* name_of(Pairing pairing) {
    switch (pairing) {
        case Pairing::kIndependent:
            return "independent";
        case Pairing::kIdentical:
            return "identical copy";
        case Pairing::kSameBuffer:
            return "same buffer";
        case Pairing::kNearThreshold:
            return "near threshold";
        case Pairing::kNearThresholdB:
            return "near threshold (other rows)";
        case Pairing::kOverlapping:
            return "overlapping";
    }
    return "?";
}

class BlockDiff : public PlaneDiff {
protected:
    void check(Routine routine) {
        constexpr int32_t kHeights[] = {2, 4, 6, 16, 18, 20, 22, 34, 36, 38, 50, 52};
        const int n = test::rounds(1200);
        for (int round = 0; round < n; ++round) {
            Rng rng(test::case_seed(name_of(routine), static_cast<uint64_t>(round)));
            // Now and then rows of more than 64 blocks, the most a wide back end decides in one
            // word, and of more than 256, the most a row-by-row frame measurement takes at once.
            constexpr int32_t kWideWidths[] = {1008, 1023, 1024, 1025, 1040, 1041,
                                               2048, 2063, 4096, 4097, 4112, 4113};
            constexpr int32_t kShortHeights[] = {2, 18, 20, 36};
            const bool wide = rng.chance(4);
            const int32_t width = wide ? rng.pick(kWideWidths) : random_width(rng);
            const int32_t height = wide             ? rng.pick(kShortHeights)
                                   : rng.chance(60) ? rng.pick(kHeights)
                                                    : 2 * static_cast<int32_t>(rng.uniform(1, 36));
            const int32_t top = rng.pick(kTopFields);
            const int32_t bob = (round & 1) != 0 ? 1 : 0;
            const StrideKind kind = test::kAllStrideKinds[(round / 2) % 4];
            const int32_t stride = test::make_stride(rng, test::block_min_stride(width), kind);
            const Content content = test::kAllContents[(round / 8) % 4];
            const Pairing pairing = rng.pick(kPairings);

            // Overlapping: both planes live in `cur`'s buffer, the second `shift` rows down and
            // (upward rows only) a few columns to the left, so that measuring a block reads
            // samples of the first plane that the block before it may have rewritten.
            const int32_t shift = static_cast<int32_t>(rng.uniform(1, 5));
            constexpr int32_t kColumnShifts[] = {0, -4, -16};
            const int32_t column_shift = stride > 0 ? rng.pick(kColumnShifts) : 0;
            const bool overlapping = pairing == Pairing::kOverlapping;
            Plane cur(stride, height + (overlapping ? shift : 0), random_misalign(rng));
            Plane other(stride, height, random_misalign(rng));
            test::fill(rng, cur.arena().data(), cur.arena().size(), content);
            // Overlapping planes striped by field: measurements see equal rows (static) until
            // a rewritten block turns missing rows into kept values, so the order of decisions
            // and rebuilds shows in the result.
            const bool striped = overlapping && round % 2 == 0;
            for (int32_t r = 0; striped && r < height + shift; ++r)
                std::memset(cur.row(r), (r % 2 == 0) == (top != 0) ? 60 : 190,
                            static_cast<size_t>(stride < 0 ? -stride : stride));
            if (pairing == Pairing::kIndependent) {
                test::fill(rng, other.arena().data(), other.arena().size(), content);
            } else {
                std::memcpy(other.arena().data(), cur.arena().data(), other.arena().size());
            }
            if (pairing == Pairing::kNearThreshold || pairing == Pairing::kNearThresholdB) {
                const bool field = routine == Routine::kFieldSad;
                const bool variant = pairing == Pairing::kNearThresholdB;
                test::shape_block_sums(rng, cur, other, width, height, top != 0, field ? 256 : 512,
                                       /*all_rows=*/!field && !variant,
                                       /*kept_noise=*/field && variant);
            }
            auto second = [&](Plane& first, Plane& own) {
                if (pairing == Pairing::kSameBuffer) return first.row0();
                return overlapping ? first.row(shift) + column_shift : own.row0();
            };

            Plane expected_cur = cur, expected_other = other;
            Plane actual_cur = cur, actual_other = other;
            run(model::kBackend, routine, expected_cur.row0(), second(expected_cur, expected_other),
                stride, width, height, top, bob);
            run(target(), routine, actual_cur.row0(), second(actual_cur, actual_other), stride,
                width, height, top, bob);

            std::string diff = expected_cur.difference("cur", actual_cur);
            const std::string other_diff = expected_other.difference(
                routine == Routine::kPair ? "partner" : "ref", actual_other);
            if (!other_diff.empty()) diff += (diff.empty() ? "" : "\n") + other_diff;
            if (!diff.empty()) {
                FAIL() << target().name << ": " << name_of(routine) << " width " << width
                       << " height " << height << " stride " << stride << " ("
                       << test::name_of(kind) << ") topField " << top << " bob " << bob
                       << " pairing " << name_of(pairing)
                       << (overlapping ? " by " + std::to_string(shift) + " rows and " +
                                             std::to_string(column_shift) + " columns" +
                                             (striped ? ", striped" : "")
                                       : "")
                       << " content " << test::name_of(content) << ", round " << round << "\n"
                       << diff << "\n"
                       << test::seed_note();
            }
        }
    }

    static void run(const Backend& be, Routine routine, uint8_t* cur, uint8_t* other,
                    int32_t stride, int32_t width, int32_t height, int32_t top, int32_t bob) {
        auto* walk = routine == Routine::kFieldSad   ? be.block_field_sad
                     : routine == Routine::kFrameSad ? be.block_frame_sad
                                                     : be.block_pair;
        walk(cur, other, stride, width, height, top, bob);
    }
};

TEST_P(BlockDiff, FieldMeasurement) { check(Routine::kFieldSad); }
TEST_P(BlockDiff, FrameMeasurement) { check(Routine::kFrameSad); }
TEST_P(BlockDiff, FramePair) { check(Routine::kPair); }

INSTANTIATE_TEST_SUITE_P(, PlaneDiff, test::each_target(), test::TargetName());
INSTANTIATE_TEST_SUITE_P(, BlockDiff, test::each_target(), test::TargetName());

}  // namespace
