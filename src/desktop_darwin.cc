// macOS: the system's script runner for the dialogs and notifications, LaunchServices (loaded
// at run time) for registration, the arguments as the system passed them; a start by
// LaunchServices with nothing to open is app mode.
#include "desktop.h"

#include <unistd.h>

#include "base/process.h"
#include "console.h"
#include "macos_app.h"
#include "macos_dialogs.h"
#include "macos_notifier.h"
#include "macos_registrar.h"
#include "macos_runtime.h"

namespace dth {

Desktop makeDesktop(int argc, char** argv) {
  // A closed standard output is a failed write to ignore, not a reason to die.
  ignoreBrokenPipes();
  Desktop d;
  d.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto* dialogs = d.own(std::make_shared<MacosDialogs>());
  d.app.chooser = dialogs;
  d.app.alert = dialogs;
  d.app.notifier = d.own(std::make_shared<MacosNotifier>());
  d.app.registrar = d.own(std::make_shared<MacosRegistrar>(kLsregisterPath, loadLaunchServices));
  d.app.hasConsole = hasConsole;
  // LaunchServices starts the app with nothing on the command line and hands it the links
  // and files afterwards.
  if (isAppModeStart(d.args, ::isatty(STDIN_FILENO) == 1)) {
    d.enter = [](App& app) { return appMode(app, loadObjcRuntime()); };
  }
  return d;
}

}  // namespace dth
