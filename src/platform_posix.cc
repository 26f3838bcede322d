/*
 * Builds the Platform from HOME and live getenv calls, reading an unset variable as an empty
 * string.
 */
#include <cstdlib>

#include "platform.h"

namespace dth {

Platform osEnv() {
  const char* home = std::getenv("HOME");
  Platform p;
  p.id = std::string(kBuildPlatformId);
  p.home = home != nullptr ? home : "";
  p.env = [](std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    return std::string(v != nullptr ? v : "");
  };
  return p;
}

}  // namespace dth
