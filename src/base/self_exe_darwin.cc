#include <mach-o/dyld.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>

#include "base/self_exe.h"

namespace dth {

// The path as run, which may be a link (one in /usr/local/bin): the bundle is found only
// from the file's real place.
std::string reportedExecutablePath() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return "";
  std::unique_ptr<char, decltype(&::free)> real(::realpath(buf.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : std::string(buf.c_str());
}

}  // namespace dth
