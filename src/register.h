// Registering the program as the handler of lumatune:// links and .lumamap files.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace dth {

// What the program learnt at start-up about how it was started.
struct Startup {
  std::string execPath;     // as the system reported it, unresolved; "" when unknown
  Result<std::string> cwd;  // the working folder at start-up, or getcwd's error
};

// Reads the executable path the system reported and the working folder, once, at start-up.
Startup captureStartup();

// The absolute path of the running executable: "cannot find executable path" when the
// system reported none; a relative one is joined to the start-up working folder and
// cleaned lexically ("../bin/x" from /a/work is /a/bin/x). An absolute one stays as reported.
Result<std::string> ExecutablePath(const Startup& s);

class Registrar {
 public:
  virtual ~Registrar() = default;
  virtual Status RegisterHandlers(const std::string& executable) = 0;
  virtual Status UnregisterHandlers(const std::string& executable) = 0;
  // One to five lines, without line feeds; never fails.
  virtual std::vector<std::string> RegistrationStatus(const Result<std::string>& executable) = 0;
};

}  // namespace dth
