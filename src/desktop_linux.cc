// Linux: the XDG desktop (zenity or kdialog, notifications on the session bus, the desktop
// entry and mimeapps.list), the arguments as the system passed them.
#include "desktop.h"

#include "base/environ.h"
#include "base/process.h"
#include "console.h"
#include "xdg_dialogs.h"
#include "xdg_notifier.h"
#include "xdg_registrar.h"

namespace dth {

Desktop makeDesktop(int argc, char** argv, const Startup&) {
  // A closed standard output is a failed write to ignore, not a reason to die.
  ignoreBrokenPipes();
  Desktop d;
  d.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto dialogs = std::make_shared<XdgDialogs>(currentEnvironment());
  d.chooser = dialogs;
  d.alert = dialogs;
  d.notifier = std::make_shared<XdgNotifier>(currentEnvironment());
  d.registrar = std::make_shared<XdgRegistrar>(osEnv());
  d.hasConsole = hasConsole;
  return d;
}

}  // namespace dth
