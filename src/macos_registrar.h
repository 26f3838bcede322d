// The macOS registrar: finds the application bundle around the executable and asks
// LaunchServices, through its registration tool, to register or forget it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "registrar.h"

namespace dth {

inline constexpr const char* kLsregisterPath =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

// The first folder ending in ".app" among the executable's folder and three of its
// ancestors (a textual test), else a folder "Dovrik Tessark Helper.app" beside the
// executable; else "run --register from inside Dovrik Tessark Helper.app (...)".
Result<std::string> bundlePath(const std::string& executable);

class MacosRegistrar : public Registrar {
 public:
  // The tool's full path is a seam: tests pass a fake script.
  explicit MacosRegistrar(std::string tool = kLsregisterPath) : tool_(std::move(tool)) {}

  // bundlePath's error, or "lsregister: <process error>: <trimmed output>".
  Status registerHandlers(const std::string& executable) override;
  Status unregisterHandlers(const std::string& executable) override;
  // What the bundle's property list declares; LaunchServices itself is not asked.
  std::vector<std::string> registrationStatus(const Result<std::string>& executable) override;

 private:
  Status runTool(const char* flag, const std::string& executable);

  std::string tool_;
};

}  // namespace dth
