// SPDX-License-Identifier: BSD-2-Clause
// steps_concepts_test.cpp: the back-end concepts refuse steps that lack one of method 3003's steps
// or a policy, or that name a measurement without the step it needs (checked when this compiles).
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/steps.h"

namespace {

using deint::BackendSteps;
using deint::ClampRows;
using deint::MeasureBy;

// What a trial back end leaves out.
enum class Lacks { kNothing, kClampMovingRun, kClampChromaRun, kMeasure, kPrefetchRows };

struct None {};
template <MeasureBy M>
struct Measures {
    static constexpr MeasureBy kMeasure = M;
};
struct NoPrefetch {
    static constexpr bool kPrefetchRows = false;
};

// A back end's steps (empty bodies: only their presence counts), with the wide SAD steps that
// the measurements kRows and kReducedOnce need present or not.
template <Lacks L, MeasureBy M = MeasureBy::kPairs, bool kSad16Row = false, bool kSad16Rows = false>
struct Trial : std::conditional_t<L == Lacks::kMeasure, None, Measures<M>>,
               std::conditional_t<L == Lacks::kPrefetchRows, None, NoPrefetch> {
    static constexpr const char* kName = "trial";
    static void prefetch(const void*) {}
    static void avg4(const uint8_t*, const uint8_t*, uint8_t*) {}
    static void avg8(const uint8_t*, const uint8_t*, uint8_t*) {}
    static void avg16(const uint8_t*, const uint8_t*, uint8_t*) {}
    static void avg16_run(const uint8_t*, const uint8_t*, uint8_t*, int64_t) {}
    static uint32_t sad16(const uint8_t*, const uint8_t*, uint32_t acc) { return acc; }
    static void fourtap16(const uint8_t*, const uint8_t*, uint8_t*, ptrdiff_t) {}
    static void clamp_moving_run(const ClampRows&, int64_t) requires(L != Lacks::kClampMovingRun) {}
    static void clamp_chroma_run(const ClampRows&, int64_t) requires(L != Lacks::kClampChromaRun) {}
    static void sad16_row(const uint8_t*, const uint8_t*, int64_t, uint32_t*) requires kSad16Row {}
    static uint32_t sad16_rows(const uint8_t*, const uint8_t*, ptrdiff_t, int,
                               uint32_t acc) requires kSad16Rows {
        return acc;
    }
};

static_assert(BackendSteps<Trial<Lacks::kNothing>>);
static_assert(!BackendSteps<Trial<Lacks::kClampMovingRun>>);
static_assert(!BackendSteps<Trial<Lacks::kClampChromaRun>>);
static_assert(!BackendSteps<Trial<Lacks::kMeasure>>);
static_assert(!BackendSteps<Trial<Lacks::kPrefetchRows>>);
// Each measurement with and without the step it reads through.
static_assert(!BackendSteps<Trial<Lacks::kNothing, MeasureBy::kRows>>);
static_assert(BackendSteps<Trial<Lacks::kNothing, MeasureBy::kRows, true>>);
static_assert(!BackendSteps<Trial<Lacks::kNothing, MeasureBy::kReducedOnce, true>>);
static_assert(BackendSteps<Trial<Lacks::kNothing, MeasureBy::kReducedOnce, false, true>>);

}  // namespace
