// What the program learnt at start-up about how it was started.
#pragma once

#include <string>

#include "base/error.h"

namespace dth {

struct Startup {
  std::string execPath;     // as the system reported it, unresolved; "" when unknown
  Result<std::string> cwd;  // the working folder at start-up, or getcwd's error
};

// Reads the executable path the system reported and the working folder, once, at start-up.
Startup captureStartup();

// The absolute path of the running executable: "cannot find executable path" when the
// system reported none; a relative one is joined to the start-up working folder and
// cleaned lexically ("../bin/x" from /a/work is /a/bin/x). An absolute one stays as reported.
Result<std::string> executablePath(const Startup& s);

}  // namespace dth
