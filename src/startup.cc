/*
 * Captures the reported executable path and working folder in one value, from which the absolute
 * path is later worked out.
 */
#include "startup.h"

#include "base/path.h"
#include "base/self_exe.h"

namespace dth {

Startup captureStartup() { return Startup{reportedExecutablePath(), workingDir()}; }

Result<std::string> executablePath(const Startup& s) {
  if (s.execPath.empty()) return failure("cannot find executable path");
  if (isAbsolute(s.execPath)) return s.execPath;
  if (!s.cwd) return failure(s.cwd.error());
  return joinPath(*s.cwd, s.execPath);
}

}  // namespace dth
