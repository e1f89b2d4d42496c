// make_backend.h: one back end's table, instantiated from the shared kernel and walk templates.
#pragma once

#include "backends/backends.h"
#include "kernels/kernels.h"
#include "plane/walk.h"

namespace deint {

template <class S>
struct BackendEntries {
    static void bob_block_1row_16(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t) {
        Kernels<S>::bob_block_1row_16(a, b, d);
    }
    static constexpr Backend table() {
        return Backend{
            S::kName,
            &Kernels<S>::bob_1row_8x,
            &Kernels<S>::bob_1row_16x,
            &Kernels<S>::bob_block_1row_8,
            &bob_block_1row_16,
            &Kernels<S>::bob_block_16x8,
            &Kernels<S>::calc_sad,
            &Kernels<S>::fourtap_block_1row_16,
            &bob_plane<S>,
            &block_plane<S, BlockMode::field_sad>,
            &block_plane<S, BlockMode::frame_sad>,
            &block_plane<S, BlockMode::pair>,
        };
    }
};

}  // namespace deint
