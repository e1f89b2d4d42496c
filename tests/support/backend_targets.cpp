// backend_targets.cpp: the tests run over every back end this build compiled.
#include <string>

#include "support/targets.h"

namespace test {

std::span<const deint::Backend* const> targets() { return deint::built_backends(); }

std::string target_name(const deint::Backend* target) { return target->name; }

}  // namespace test
