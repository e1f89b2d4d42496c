// SPDX-License-Identifier: BSD-2-Clause
// catalogue.cpp: the method catalogue, the reuse query and the version string.
#include <array>
#include <cstring>
#include <string_view>

#include "deinterlace.h"
#include "frame/methods.h"

namespace {

using deint::kMethods;
using deint::Method;

struct CatalogueEntry {
    int32_t id;
    const char* name;
    size_t size;  // bytes of the name with its terminator, counted at compile time
};

consteval size_t named_methods() {
    size_t n = 0;
    for (const Method& m : kMethods) n += m.name != nullptr ? 1 : 0;
    return n;
}
static_assert(named_methods() == DEINT_CATALOGUE_SIZE);

// The named methods of the table, in its order.
consteval std::array<CatalogueEntry, DEINT_CATALOGUE_SIZE> catalogue() {
    std::array<CatalogueEntry, DEINT_CATALOGUE_SIZE> entries{};
    size_t n = 0;
    for (const Method& m : kMethods)
        if (m.name != nullptr) entries[n++] = {m.id, m.name, std::string_view(m.name).size() + 1};
    return entries;
}

constexpr auto kCatalogue = catalogue();

// The reuse query answers 0 for the catalogued identifiers, which run without a gap from the
// first to the last, so it is one range test.
constexpr int32_t kFirstReusable = kCatalogue.front().id;
constexpr int32_t kLastReusable = kCatalogue.back().id;
consteval bool catalogue_is_one_range() {
    for (size_t k = 0; k < kCatalogue.size(); ++k)
        if (kCatalogue[k].id != kFirstReusable + static_cast<int32_t>(k)) return false;
    return true;
}
static_assert(catalogue_is_one_range());

// The build moment comes from the compiler, so SOURCE_DATE_EPOCH gives a reproducible string.
constexpr char kVersion[] = "DEINTERLACE_01.02.00  build on " __DATE__ " " __TIME__;

}  // namespace

extern "C" {

void InitDeinterlaceSafe(DeinterlaceMethodInfo* table, int32_t* countOut) {
    for (const CatalogueEntry& item : kCatalogue) {
        table->id = item.id;
        // The name and its terminator only: the rest of the field keeps the host's bytes.
        std::memcpy(table->name, item.name, item.size);
        table->flagA = 0;
        table->flagB = 1;
        table->flagC = 1;
        ++table;
    }
    *countOut = DEINT_CATALOGUE_SIZE;
}

int32_t IsFrameReusableSafe(DeinterlaceMethod method) {
    const uint32_t offset = static_cast<uint32_t>(method) - static_cast<uint32_t>(kFirstReusable);
    return offset <= static_cast<uint32_t>(kLastReusable - kFirstReusable) ? 0 : -1;
}

const char* GetDeinterlaceVersionInfo(void) { return kVersion; }

}  // extern "C"
