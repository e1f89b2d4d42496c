// SPDX-License-Identifier: BSD-2-Clause
// make_backend.h: one back end's entry points and table, instantiated from the shared templates.
#pragma once

#include "backends/backends.h"
#include "backends/entries.h"
#include "backends/isa.h"
#include "frame/frame.h"
#include "kernels/kernels.h"
#include "kernels/steps.h"
#include "plane/block_walk.h"
#include "plane/line_average.h"

// Included once by each back end's file, after its steps are declared as StepsOf<isa::name>,
// followed by `template struct Entries<isa::name>;`, which instantiates its entry points and
// its table.
namespace deint {

template <class Isa>
struct StepsOf;  // specialised by each back end's file: using type = <its steps>;

template <class Isa>
using StepsFor = typename StepsOf<Isa>::type;

template <class Isa>
void Entries<Isa>::deinterlace_safe(const DeinterlaceParams* params) {
    deinterlace_frame<StepsFor<Isa>>(*params);
}

template <class Isa>
void Entries<Isa>::bob(uint8_t* plane, int32_t stride, int32_t width, int32_t height,
                       int32_t topField) {
    bob_plane<StepsFor<Isa>>(plane, stride, width, height, topField);
}

template <class Isa>
void Entries<Isa>::bob_1row_8x(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                               int32_t count) {
    Kernels<StepsFor<Isa>>::bob_1row_8x(above, below, dst, count);
}

template <class Isa>
void Entries<Isa>::bob_1row_16x(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                int32_t count) {
    Kernels<StepsFor<Isa>>::bob_1row_16x(above, below, dst, count);
}

template <class Isa>
void Entries<Isa>::bob_block_1row_8(const uint8_t* above, const uint8_t* below, uint8_t* dst) {
    Kernels<StepsFor<Isa>>::bob_block_1row_8(above, below, dst);
}

template <class Isa>
void Entries<Isa>::bob_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                     int32_t /*stride: accepted, not used*/) {
    Kernels<StepsFor<Isa>>::bob_block_1row_16(above, below, dst);
}

template <class Isa>
void Entries<Isa>::bob_block_16x8(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                  int32_t stride) {
    Kernels<StepsFor<Isa>>::bob_block_16x8(above, below, dst, stride);
}

template <class Isa>
uint32_t Entries<Isa>::calc_sad(const uint8_t* p, const uint8_t* q, int32_t rows, int32_t stride) {
    return Kernels<StepsFor<Isa>>::calc_sad(p, q, rows, stride);
}

template <class Isa>
void Entries<Isa>::fourtap_block_1row_16(const uint8_t* above, const uint8_t* below, uint8_t* dst,
                                         int32_t stride) {
    Kernels<StepsFor<Isa>>::fourtap_block_1row_16(above, below, dst, stride);
}

namespace {

// The block routines under the tests' signature (an integer 2-tap flag, as the model takes).
template <class Isa, BlockMode M>
void block_routine(uint8_t* cur, uint8_t* other, int32_t stride, int32_t width, int32_t height,
                   int32_t top_field, int32_t bob) {
    block_plane<StepsFor<Isa>, M>(cur, other, stride, width, height, top_field,
                                  bob != 0 ? Taps::kTwo : Taps::kFour);
}

}  // namespace

// The back end's table for the tests and benchmarks: its kernels are the library's own entry
// points of this back end, its plane routines the same walks.
template <class Isa>
consteval Backend backend_table() {
    using E = Entries<Isa>;
    return Backend{
        StepsFor<Isa>::kName,
        &E::bob_1row_8x,
        &E::bob_1row_16x,
        &E::bob_block_1row_8,
        &E::bob_block_1row_16,
        &E::bob_block_16x8,
        &E::calc_sad,
        &E::fourtap_block_1row_16,
        &E::bob,
        &block_routine<Isa, BlockMode::kFieldSad>,
        &block_routine<Isa, BlockMode::kFrameSad>,
        &block_routine<Isa, BlockMode::kPair>,
        &clamp_plane<StepsFor<Isa>>,
        &clamp_rows_plane<StepsFor<Isa>>,
    };
}

template <class Isa>
const Backend Entries<Isa>::table = backend_table<Isa>();

}  // namespace deint
