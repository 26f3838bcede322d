// The entry: captures how the program was started and hands the arguments to run.
#include <unistd.h>

#include <string>
#include <vector>

#include "base/environ.h"
#include "base/path.h"
#include "base/process.h"
#include "cli.h"
#include "console.h"
#include "desktop.h"
#include "macos_app.h"
#include "macos_dialogs.h"
#include "macos_notifier.h"
#include "macos_registrar.h"
#include "macos_runtime.h"
#include "startup.h"
#include "target.h"
#include "xdg_dialogs.h"
#include "xdg_notifier.h"
#include "xdg_registrar.h"

int main(int argc, char** argv) {
  // A closed standard output is a failed write to ignore, not a reason to die.
  dth::ignoreBrokenPipes();
  dth::App app;
  app.startup = dth::captureStartup();
#if DTH_LINUX_DESKTOP
  dth::XdgDialogs dialogs(dth::currentEnvironment());
  dth::XdgRegistrar registrar(dth::osEnv());
  dth::XdgNotifier notifier(dth::currentEnvironment());
#else
  dth::MacosDialogs dialogs;
  dth::MacosRegistrar registrar(dth::kLsregisterPath, dth::loadLaunchServices);
  dth::MacosNotifier notifier;
#endif
  app.chooser = &dialogs;
  app.alert = &dialogs;
  app.registrar = &registrar;
  app.notifier = &notifier;
  app.hasConsole = dth::hasConsole;
  app.osEnv = dth::osEnv;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#if !DTH_LINUX_DESKTOP
  // LaunchServices starts the app with nothing on the command line and hands it the links
  // and files afterwards.
  if (dth::isAppModeStart(args, ::isatty(STDIN_FILENO) == 1)) {
    return dth::appMode(app, dth::loadObjcRuntime());
  }
#endif
  return dth::run(args, app);
}
