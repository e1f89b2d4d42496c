// SPDX-License-Identifier: BSD-2-Clause
// methods.cpp: method names from the library's catalogue.
#include "methods.h"

#include <charconv>
#include <cstring>

#include "deinterlace.h"

namespace tool {
namespace {

// The command-line spelling of each catalogue entry: its measurement and its interpolation.
struct ShortName {
    int32_t id;
    const char* name;
};
constexpr ShortName kShortNames[] = {
    {DEINT_BOB, "bob"},
    {DEINT_BLOCK_FIELD_SAD_BOB, "field-sad-bob"},
    {DEINT_BLOCK_FRAME_SAD_BOB, "frame-sad-bob"},
    {DEINT_BLOCK_FIELD_SAD_4TAP, "field-sad-4tap"},
    {DEINT_BLOCK_FRAME_SAD_4TAP, "frame-sad-4tap"},
    {DEINT_GROUP_FRAME_SAD_4TAP, "pair-4tap"},
    {DEINT_GROUP_FRAME_SAD_BOB, "pair-bob"},
    {DEINT_TRY, "try"},
};

}  // namespace

std::string short_name(int32_t id) {
    for (const ShortName& s : kShortNames)
        if (s.id == id) return s.name;
    return "method-" + std::to_string(id);
}

std::vector<MethodEntry> list_methods() {
    std::vector<MethodEntry> methods;
    methods.push_back({DEINT_BOB, short_name(DEINT_BOB), "Line averaging"});
    // The library writes exactly DEINT_CATALOGUE_SIZE entries; names are zero-terminated.
    DeinterlaceMethodInfo table[DEINT_CATALOGUE_SIZE] = {};
    int32_t count = 0;
    InitDeinterlaceSafe(table, &count);
    for (int32_t i = 0; i < count && i < DEINT_CATALOGUE_SIZE; ++i) {
        const DeinterlaceMethodInfo& info = table[i];
        const std::string_view name(info.name, strnlen(info.name, sizeof info.name));
        methods.push_back({info.id, short_name(info.id), std::string(name)});
    }
    return methods;
}

std::optional<int32_t> find_method(std::string_view text) {
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool is_number = error == std::errc() && end == text.data() + text.size();
    for (const MethodEntry& m : list_methods())
        if ((is_number && m.id == number) || m.short_name == text) return m.id;
    return std::nullopt;
}

}  // namespace tool
