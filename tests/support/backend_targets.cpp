// SPDX-License-Identifier: BSD-2-Clause
// backend_targets.cpp: the tests run over every back end this build compiled.
#include <string>

#include "support/targets.h"

namespace test {

std::span<const deint::Backend* const> targets() { return deint::compiled_backends(); }

bool runs_here(const deint::Backend* target) {
    for (const deint::Backend* usable : deint::built_backends())
        if (usable == target) return true;
    return false;
}

std::string target_name(const deint::Backend* target) { return target->name; }

}  // namespace test
