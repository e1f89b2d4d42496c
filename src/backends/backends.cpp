// SPDX-License-Identifier: BSD-2-Clause
// backends.cpp: the tables of the compiled back ends, and which of them this machine runs.
#include "backends/backends.h"

#include <array>

#include "backends/choose.h"
#include "backends/entries.h"

#if defined(__arm__)
#include <sys/auxv.h>
#endif

namespace deint {
namespace {

// In the order of the carried list, slowest first. Each table is defined where its back end's
// file instantiates Entries (`template struct Entries<isa::sse2>;`), which clang cannot see from
// here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wundefined-var-template"
#endif
template <class... Isas>
constexpr std::array<const Backend*, sizeof...(Isas)> tables(BackendList<Isas...>) {
    return {&Entries<Isas>::table...};
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
constexpr auto kList = tables(Carried{});

}  // namespace

std::span<const Backend* const> compiled_backends() { return kList; }

std::span<const Backend* const> built_backends() {
#if defined(__arm__)
    const unsigned long hwcap = getauxval(AT_HWCAP);
#else
    const unsigned long hwcap = 0;
#endif
    return std::span<const Backend* const>(kList.data(), usable_count(Carried{}, hwcap));
}

}  // namespace deint
