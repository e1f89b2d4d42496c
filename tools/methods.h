// SPDX-License-Identifier: BSD-2-Clause
// methods.h: the methods the tool offers, by identifier, short name and catalogue name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deinterlace.h"
#include "deinterlace_host.h"

namespace tool {

// The method used when none is named: the host layer's.
inline constexpr int32_t kDefaultMethod = DEINT_HOST_DEFAULT_METHOD;

struct MethodEntry {
    int32_t id;
    std::string short_name;    // for the command line: "field-sad-4tap"
    std::string display_name;  // from the library's catalogue; method 0 is not in it
};

// The host layer's methods in its order: method 0, then the library's catalogue.
std::vector<MethodEntry> list_methods();
// An identifier ("2004") or a short name ("field-sad-4tap") of a listed method.
std::optional<int32_t> find_method(std::string_view text);
std::string short_name(int32_t id);

}  // namespace tool
