#include "instances.h"

#include <cstdlib>

namespace dth {

Platform OSEnv() {
#if defined(__APPLE__)
  const char* id = "darwin";
#elif defined(_WIN32)
  const char* id = "windows";
#else
  const char* id = "linux";
#endif
  const char* home = std::getenv("HOME");
  return {id, home != nullptr ? home : "", [](std::string_view name) {
            const char* v = std::getenv(std::string(name).c_str());
            return std::string(v != nullptr ? v : "");
          }};
}

}  // namespace dth

namespace dth {

std::string Instance::Label() const {
  if (Launcher.empty() || Launcher == "remembered") return Name;
  return Name + " (" + Launcher + ")";
}

}  // namespace dth
