// SPDX-License-Identifier: BSD-2-Clause
// methods.cpp: the host layer's methods with their display names, the catalogue's or the table's.
#include "methods.h"

#include <cstring>

#include "deinterlace.h"
#include "deinterlace_host.h"

namespace tool {

std::string short_name(int32_t id) {
    // An id the host layer does not find still gets a printable name: an unknown 7 becomes
    // method-7.
    if (const DeintHostMethod* method = deint_host_method_by_id(id)) return method->name;
    return "method-" + std::to_string(id);
}

std::vector<MethodEntry> list_methods() {
    // The library writes exactly DEINT_CATALOGUE_SIZE entries; names are zero-terminated.
    DeinterlaceMethodInfo table[DEINT_CATALOGUE_SIZE] = {};
    int32_t count = 0;
    InitDeinterlaceSafe(table, &count);
    auto display_name = [&](const DeintHostMethod* method) -> std::string {
        if (method->display_name != nullptr) return method->display_name;
        // The loop stops at the reported count and at the array's end, whichever comes first, and
        // strnlen ends a name at its array even without a zero. An id with no match gives an empty
        // name.
        for (int32_t i = 0; i < count && i < DEINT_CATALOGUE_SIZE; ++i)
            if (table[i].id == method->id)
                return {table[i].name, strnlen(table[i].name, sizeof table[i].name)};
        return {};
    };
    std::vector<MethodEntry> methods;
    for (int32_t i = 0; i < deint_host_method_count(); ++i) {
        const DeintHostMethod* method = deint_host_method_at(i);
        methods.push_back({method->id, method->name, display_name(method)});
    }
    return methods;
}

std::optional<int32_t> find_method(std::string_view text) {
    // Pointer and length are passed, so text need not be zero-terminated. No match gives nullopt,
    // which --method turns into a usage error.
    if (const DeintHostMethod* method = deint_host_method_by_text(text.data(), text.size()))
        return method->id;
    return std::nullopt;
}

}  // namespace tool
