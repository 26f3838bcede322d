// macOS: AppKit windows for the chooser and the alert (the Objective-C runtime loaded at run
// time), LaunchServices for registration, the arguments as the system passed them; a start by
// LaunchServices with nothing to open is app mode, which alone posts notifications.
#include <unistd.h>

#include "base/process.h"
#include "cli.h"
#include "console.h"
#include "desktop.h"
#include "macos_app.h"
#include "macos_dialogs.h"
#include "macos_notifier.h"
#include "macos_registrar.h"
#include "macos_runtime.h"
#include "words.h"

namespace dth {

Desktop makeDesktop(int argc, char** argv) {
  // A closed standard output is a failed write to ignore, not a reason to die.
  ignoreBrokenPipes();
  Desktop d;
  d.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto* dialogs = d.own(std::make_shared<MacosDialogs>(loadObjcRuntime));
  auto* registrar = d.own(std::make_shared<MacosRegistrar>(kLsregisterPath, loadLaunchServices));
  d.app.chooser = dialogs;
  d.app.alert = dialogs;
  d.app.registrar = registrar;
  d.app.hasConsole = hasConsole;
  const bool appModeStart = isAppModeStart(d.args, ::isatty(STDIN_FILENO) == 1);
  // Windows speak the languages the user prefers in System Settings; a terminal run prints
  // English and needs no catalogue.
  if (appModeStart || !hasConsole()) setPlayerLanguage(catalogueFor(preferredLanguages()));
  // LaunchServices starts the app with nothing on the command line and hands it the links
  // and files afterwards. Only the app has a name and an icon to notify with.
  if (appModeStart) {
    d.app.notifier = d.own(std::make_shared<MacosNotifier>(loadObjcRuntime));
    d.enter = [dialogs, registrar](App& app) {
      return appMode(app, loadObjcRuntime(), {run, dialogs, registrar});
    };
  }
  return d;
}

}  // namespace dth
