/*
 * Records how the process was started and later turns that into an absolute executable path.
 * captureStartup has to run before the working folder changes, because ExecutablePath joins a
 * relative path to the folder saved then.
 */
#include "register.h"

#if defined(__linux__)
#include <sys/auxv.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "base/path.h"

namespace dth {

Startup captureStartup() {
  Startup s{"", workingDir()};
#if defined(__linux__)
  if (const char* p = reinterpret_cast<const char*>(::getauxval(AT_EXECFN))) s.execPath = p;
#elif defined(__APPLE__)
  uint32_t size = 0;
  // This call has no buffer to fill; it only stores the needed size.
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) == 0) s.execPath = buf.c_str();
#endif
  return s;
}

Result<std::string> ExecutablePath(const Startup& s) {
  if (s.execPath.empty()) return failure("cannot find executable path");
  if (isAbsolute(s.execPath)) return s.execPath;
  if (!s.cwd) return failure(s.cwd.error());
  std::string_view rel = s.execPath;
  if (rel.size() > 2 && rel.starts_with("./")) rel.remove_prefix(2);
  return *s.cwd + "/" + std::string(rel);
}

}  // namespace dth
