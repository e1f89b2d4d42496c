// SPDX-License-Identifier: BSD-2-Clause
// targets.h: the implementations a test binary checks, as back-end tables.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "backends/backends.h"

namespace test {

// Every compiled back end, or the exported functions of the shared library, depending on
// which binary the tests are linked into. The list is the same on every machine (so that one
// test list serves every CPU model the binaries run on); runs_here() says which run.
std::span<const deint::Backend* const> targets();
bool runs_here(const deint::Backend* target);

// A readable test-name suffix for a target.
std::string target_name(const deint::Backend* target);

// Test-name generator for suites parameterised by target.
struct TargetName {
    std::string operator()(const ::testing::TestParamInfo<const deint::Backend*>& param) const {
        return target_name(param.param);
    }
};

// Suites parameterised by target: a target this machine cannot run (NEON on an ARMv6 core,
// AVX2 on an older x86-64) is skipped.
class TargetTest : public ::testing::TestWithParam<const deint::Backend*> {
protected:
    void SetUp() override {
        if (!runs_here(GetParam())) GTEST_SKIP() << GetParam()->name << " does not run here";
    }
};

// The targets as a parameter generator.
inline auto each_target() { return ::testing::ValuesIn(targets().begin(), targets().end()); }

}  // namespace test
