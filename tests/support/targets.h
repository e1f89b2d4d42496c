// targets.h: the implementations a test binary checks, as back-end tables.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "backends/backends.h"

namespace test {

// Every compiled back end, or the exported functions of the shared library, depending on
// which binary the tests are linked into.
std::span<const deint::Backend* const> targets();

// A readable test-name suffix for a target.
std::string target_name(const deint::Backend* target);

// Test-name generator for suites parameterised by target.
struct TargetName {
    std::string operator()(const ::testing::TestParamInfo<const deint::Backend*>& param) const {
        return target_name(param.param);
    }
};

// The targets as a parameter generator.
inline auto each_target() { return ::testing::ValuesIn(targets().begin(), targets().end()); }

}  // namespace test
