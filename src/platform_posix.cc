#include <cstdlib>

#include "platform.h"

namespace dth {

Platform osEnv() {
  const char* home = std::getenv("HOME");
  return {std::string(kBuildPlatformId), home != nullptr ? home : "", [](std::string_view name) {
            const char* v = std::getenv(std::string(name).c_str());
            return std::string(v != nullptr ? v : "");
          }};
}

}  // namespace dth
