// The macOS registrar: finds the application bundle around the executable, has LaunchServices
// read it (its registration tool) and makes it the default for the scheme and the file type
// (its C functions).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "macos_runtime.h"
#include "product.h"
#include "registrar.h"

namespace dth {

inline constexpr const char* kLsregisterPath =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

// The first folder ending in ".app" among the executable's folder and three of its
// ancestors (a textual test), else a folder "Dovrik Tessark Helper.app" beside the
// executable; else "run --register from inside Dovrik Tessark Helper.app (...)".
Result<std::string> bundlePath(const std::string& executable);

// Which app LaunchServices opens lumatune:// links and packages with now: another app when
// either goes to one (the link's first), this app when both come here, else none.
struct DefaultHandler {
  enum class Kind { None, ThisApp, OtherApp } kind = Kind::None;
  std::string other;  // the other app's bundle identifier
};

class MacosRegistrar : public Registrar {
 public:
  using LaunchServicesLoader = std::function<Result<LaunchServicesApi>()>;

  // The tool's full path and the LaunchServices functions are seams: the program passes
  // kLsregisterPath and loadLaunchServices, tests a fake script and a fake table. The
  // functions are loaded only when an action needs them, never for a delivery.
  MacosRegistrar(std::string tool, LaunchServicesLoader loadLaunchServices)
      : tool_(std::move(tool)), load_(std::move(loadLaunchServices)) {}

  // Has LaunchServices read the bundle (lsregister -f), then makes it the default for
  // lumatune:// links and for the package type, for this user. Fails with bundlePath's error,
  // "lsregister: <process error>: <trimmed output>", the loader's error, or
  // "LSSetDefaultHandlerForURLScheme lumatune: error N" /
  // "LSSetDefaultRoleHandlerForContentType TYPE: error N".
  Status registerHandlers(const std::string& executable) override;
  // Has LaunchServices forget the bundle (lsregister -u); the errors as above.
  Status unregisterHandlers(const std::string& executable) override;
  // The bundle, whether its Info.plist declares the type and the scheme, and which app
  // LaunchServices opens each with now: "this app", "another app: IDENTIFIER" or "none".
  std::vector<std::string> registrationStatus(const Result<std::string>& executable) override;
  // The loader's error when LaunchServices cannot be loaded.
  Result<DefaultHandler> defaultHandler();

 private:
  Status runTool(const char* flag, const std::string& bundle);

  std::string tool_;
  LaunchServicesLoader load_;
};

}  // namespace dth
