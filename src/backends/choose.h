// SPDX-License-Identifier: BSD-2-Clause
// choose.h: the back ends this build carries, as one list, and the best one this processor runs.
#pragma once

#include <cstddef>

#include "backends/isa.h"

#if !defined(DEINT_BACKENDS)
#error "DEINT_BACKENDS (the carried back ends' tags) is set by cmake/backends.cmake"
#endif

namespace deint {

template <class... Isas>
struct BackendList {};

// The back ends this build carries, from the slowest to the fastest: the tags of the deint_carry
// calls of cmake/backends.cmake, in their order, after the portable one. A back end that needs a
// processor feature is usable only where the ones before it are, so the usable ones of a machine
// are a prefix. Everything that names a back end by its tag reads this list.
using Carried = BackendList<DEINT_BACKENDS>;

// How many back ends of the list, from the first, this machine runs.
template <class... Isas>
[[gnu::always_inline]] inline size_t usable_count(BackendList<Isas...>, unsigned long hwcap) {
    size_t n = 0;
    bool usable = true;
    ((usable = usable && Isas::usable(hwcap), n += usable ? 1 : 0), ...);
    return n;
}

// get.template operator()<I>() of the fastest carried back end I that this machine runs. The
// library's exports all resolve through this one function, so every one of them runs the same
// back end.
template <class First, class... Rest, class Get>
[[gnu::always_inline]] inline auto best_entry(BackendList<First, Rest...>, unsigned long hwcap,
                                              Get get) {
    auto entry = get.template operator()<First>();
    ((entry = Rest::usable(hwcap) ? get.template operator()<Rest>() : entry), ...);
    return entry;
}

}  // namespace deint
