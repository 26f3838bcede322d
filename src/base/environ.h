// The process environment as a value, and finding a program on a search path, so the
// desktop layer can be handed a made-up environment in tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dth {

// This process's environment, "NAME=value" each.
std::vector<std::string> currentEnvironment();

// The value of `name` in `env` ("" when unset); the last definition wins, as getenv's.
std::string envValue(const std::vector<std::string>& env, std::string_view name);

// `env` with `name` set to `value` (replacing every earlier definition).
std::vector<std::string> withEnv(std::vector<std::string> env, std::string_view name,
                                 std::string_view value);

// The elements of a colon-separated list (PATH, XDG_DATA_DIRS) in order, empty ones
// included: "" gives one empty element.
std::vector<std::string_view> splitColonList(std::string_view list);

// The first executable regular file named `name` in the folders of `searchPath` (a PATH
// value). Empty and relative elements are skipped, so the working folder is never searched.
// Error: "NAME was not found on PATH".
Result<std::string> findProgram(std::string_view name, std::string_view searchPath);

}  // namespace dth
