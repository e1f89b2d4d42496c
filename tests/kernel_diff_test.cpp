// SPDX-License-Identifier: BSD-2-Clause
// kernel_diff_test.cpp: every kernel of every target against the per-sample model, byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>

#include "model/model.h"
#include "model/model_backend.h"
#include "support/harness.h"
#include "support/operands.h"
#include "support/targets.h"

namespace {

using deint::Backend;
using test::Content;
using test::Operands;
using test::Rng;
using test::Span;

// Counts of the row kernels: broken and extreme values, every small count, group boundaries.
std::vector<int32_t> row_counts() {
    // Counts below 1 still process one group, so these must behave like a count of 1.
    std::vector<int32_t> counts = {INT32_MIN, INT32_MIN + 1, -100, -17, -16, -9, -8, -1, 0};
    // Running to 33 passes two groups of 16 and four groups of 8 by one sample, so each early
    // boundary is met from both sides.
    for (int32_t n = 1; n <= 33; ++n) counts.push_back(n);
    for (int32_t n : {40, 47, 48, 49, 63, 64, 65, 100, 127, 128, 129}) counts.push_back(n);
    return counts;
}

// Strides of the kernels that step over rows, in bytes: word multiples, including the small
// ones that make rows overlap, zero and negative ones.
constexpr int32_t kStrides[] = {16, 20, 32, 36, 64, 100, 4, 8, 12, 0, -4, -16, -20, -36, -64};

// A test describes its operands as spans and passes a lambda that makes one kernel call.
// each_placement() builds random operands from those spans, and same() runs the lambda on the
// model and on the target and compares both memory and result. The lambda must therefore take its
// pointers from the Operands it is handed and call through the Backend it is handed, never through
// captured ones.
class KernelDiff : public test::TargetTest {
protected:
    const Backend& target() const { return *GetParam(); }

    // Runs one call on the model and on the target, on identical operands; reports any byte or
    // result that differs. Returns false after a failure so that loops can stop early.
    template <class Call>
    bool same(const std::string& what, const Operands& start, Call call) {
        // Kernels write in place, so each run gets its own Operands, and `start` remains available
        // to describe the input on failure.
        Operands expected = start;
        Operands actual = start;
        const uint32_t want = call(expected, model::kBackend);
        const uint32_t got = call(actual, target());
        const std::string diff = expected.difference(actual);
        // Kernels without a result have their lambda return 0u, which makes the second condition
        // hold for them.
        if (diff.empty() && want == got) return true;
        ADD_FAILURE() << target().name << ": " << what << ", " << start.describe() << "\n"
                      << (want != got ? "result expected " + std::to_string(want) + ", got " +
                                            std::to_string(got) + "\n"
                                      : "")
                      << diff << "\n"
                      << test::seed_note();
        return false;
    }

    // Both placements (apart and overlapping) for every content kind, `rounds` times.
    template <class Call>
    void each_placement(const std::string& what, std::span<const Span> spans, int base_rounds,
                        Call call) {
        const int n = test::rounds(2 * base_rounds);
        for (int round = 0; round < n; ++round) {
            // Each round starts its own generator from the label and the round number instead of
            // continuing the previous one, so a round does not depend on how many draws came
            // before it.
            Rng rng(test::case_seed(what, static_cast<uint64_t>(round)));
            // Four successive rounds go through four content kinds, so fewer than four rounds
            // would leave some of them untried.
            const Content content = test::kAllContents[round % 4];
            const std::string label = what + ", content " + test::name_of(content);
            // Both placements draw from the same generator, so swapping these two lines would
            // change the operands of both.
            if (!same(label, Operands::apart(rng, spans, content), call)) return;
            if (!same(label, Operands::overlapping(rng, spans, content, 96), call)) return;
        }
    }
};

TEST_P(KernelDiff, RowAveragesInWholeGroups) {
    for (const int group : {8, 16}) {
        for (const int32_t count : row_counts()) {
            // Spans must cover what the kernel touches, not what was asked for: a count of 17 in
            // groups of 16 needs 32 bytes, and a negative count needs 16.
            const ptrdiff_t bytes = group * model::row_groups(count, group);
            const Span spans[] = {test::run_span(bytes), test::run_span(bytes),
                                  test::run_span(bytes)};
            std::ostringstream what;
            what << "Filter_Bob_1Row_" << group << "x count " << count;
            each_placement(what.str(), spans, 4, [&](Operands& ops, const Backend& be) {
                (group == 8 ? be.bob_1row_8x : be.bob_1row_16x)(ops.pointer(0), ops.pointer(1),
                                                                ops.pointer(2), count);
                return 0u;
            });
            // each_placement() returns nothing, so the failure state is what stops the remaining
            // counts from repeating the same report.
            if (HasFailure()) return;
        }
    }
}

TEST_P(KernelDiff, BlockRowAverages) {
    const Span eight[] = {test::run_span(8), test::run_span(8), test::run_span(8)};
    each_placement("Filter_Bob_Block_1Row_8", eight, 24, [&](Operands& ops, const Backend& be) {
        be.bob_block_1row_8(ops.pointer(0), ops.pointer(1), ops.pointer(2));
        return 0u;
    });
    // The fourth argument is accepted and unused: any value, even a nonsensical one.
    const Span sixteen[] = {test::run_span(16), test::run_span(16), test::run_span(16)};
    for (const int32_t stride : {0, 16, -16, 7, INT32_MIN, INT32_MAX}) {
        each_placement("Filter_Bob_Block_1Row_16 stride " + std::to_string(stride), sixteen, 6,
                       [&](Operands& ops, const Backend& be) {
                           be.bob_block_1row_16(ops.pointer(0), ops.pointer(1), ops.pointer(2),
                                                stride);
                           return 0u;
                       });
    }
}

TEST_P(KernelDiff, BlockAverage16x8) {
    for (const int32_t stride : kStrides) {
        // The eight rows lie two strides apart. With stride 4 they start 8 bytes apart and overlap
        // by half, and with stride 0 they all coincide, so the order in which rows are read and
        // written becomes part of the comparison.
        const Span rows = test::rows_span(8, 2 * static_cast<ptrdiff_t>(stride));
        const Span spans[] = {rows, rows, rows};
        each_placement("Filter_Bob_Block_16x8 stride " + std::to_string(stride), spans, 8,
                       [&](Operands& ops, const Backend& be) {
                           be.bob_block_16x8(ops.pointer(0), ops.pointer(1), ops.pointer(2),
                                             stride);
                           return 0u;
                       });
    }
}

TEST_P(KernelDiff, SumOfAbsoluteDifferences) {
    for (const int32_t rows : {INT32_MIN, -5, -1, 0, 1, 2, 3, 7, 8, 9, 16}) {
        for (const int32_t stride : kStrides) {
            // Row counts below 1 still read one row, so the span never shrinks below that.
            const Span span = test::rows_span(rows < 1 ? 1 : rows, stride);
            const Span spans[] = {span, span};
            std::ostringstream what;
            what << "CalcSAD rows " << rows << " stride " << stride;
            each_placement(what.str(), spans, 2, [&](Operands& ops, const Backend& be) {
                // This kernel's output is its return value, which same() compares; the memory
                // comparison then shows that neither operand was modified.
                return be.calc_sad(ops.pointer(0), ops.pointer(1), rows, stride);
            });
            if (HasFailure()) return;
        }
    }
}

TEST_P(KernelDiff, FourTapInterpolator) {
    for (const int32_t stride : kStrides) {
        const ptrdiff_t outer = 2 * static_cast<ptrdiff_t>(stride);
        // The first pointer also reaches the outer row above it and the second the one below.
        // Stride 20 adds bytes -40 to -25 to the first span and 40 to 55 to the second; a negative
        // stride swaps the directions.
        const Span spans[] = {test::join(test::run_span(16), {-outer, -outer + 16}),
                              test::join(test::run_span(16), {outer, outer + 16}),
                              test::run_span(16)};
        each_placement("Filter_4Tap_Block_1Row_16 stride " + std::to_string(stride), spans, 12,
                       [&](Operands& ops, const Backend& be) {
                           be.fourtap_block_1row_16(ops.pointer(0), ops.pointer(1), ops.pointer(2),
                                                    stride);
                           return 0u;
                       });
    }
}

INSTANTIATE_TEST_SUITE_P(, KernelDiff, test::each_target(), test::TargetName());

}  // namespace
