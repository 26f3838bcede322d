// macOS: the system's script runner for the dialogs and notifications, LaunchServices'
// tool for registration, the arguments as the system passed them.
#include "desktop.h"

#include "base/process.h"
#include "console.h"
#include "macos_dialogs.h"
#include "macos_notifier.h"
#include "macos_registrar.h"

namespace dth {

Desktop makeDesktop(int argc, char** argv, const Startup&) {
  // A closed standard output is a failed write to ignore, not a reason to die.
  ignoreBrokenPipes();
  Desktop d;
  d.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto dialogs = std::make_shared<MacosDialogs>();
  d.chooser = dialogs;
  d.alert = dialogs;
  d.notifier = std::make_shared<MacosNotifier>();
  d.registrar = std::make_shared<MacosRegistrar>();
  d.hasConsole = hasConsole;
  return d;
}

}  // namespace dth
