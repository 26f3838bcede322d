#include <mach-o/dyld.h>

#include <cstdint>

#include "base/self_exe.h"

namespace dth {

std::string reportedExecutablePath() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return "";
  return buf.c_str();
}

}  // namespace dth
