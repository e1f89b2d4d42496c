// SPDX-License-Identifier: BSD-2-Clause
// methods.h: the methods the library offers, by identifier, short name and catalogue name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deinterlace.h"

namespace tool {

// The method used when none is named: frame SAD with 2-tap rebuild has the best mean and the
// best worst case of the single-frame methods in bench/quality.py's table, and keeps its quality
// when the two fields of a frame lie far apart, where the field-measured methods lose 3 to 4 dB.
inline constexpr int32_t kDefaultMethod = DEINT_BLOCK_FRAME_SAD_BOB;

struct MethodEntry {
    int32_t id;
    std::string short_name;    // for the command line: "field-sad-4tap"
    std::string display_name;  // from the library's catalogue; method 0 is not in it
};

// Method 0 followed by the library's catalogue, in its order.
std::vector<MethodEntry> list_methods();
// An identifier ("2004") or a short name ("field-sad-4tap") of a listed method.
std::optional<int32_t> find_method(std::string_view text);
std::string short_name(int32_t id);

}  // namespace tool
