// Linux: the XDG desktop (zenity or kdialog, notifications on the session bus, the desktop
// entry and mimeapps.list), the arguments as the system passed them.
#include "desktop.h"

#include "base/environ.h"
#include "base/process.h"
#include "console.h"
#include "words.h"
#include "xdg_dialogs.h"
#include "xdg_notifier.h"
#include "xdg_registrar.h"

namespace dth {

Desktop makeDesktop(int argc, char** argv) {
  // A closed standard output is a failed write to ignore, not a reason to die.
  ignoreBrokenPipes();
  Desktop d;
  d.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto* dialogs = d.own(std::make_shared<XdgDialogs>(currentEnvironment()));
  d.app.chooser = dialogs;
  d.app.alert = dialogs;
  d.app.notifier = d.own(std::make_shared<XdgNotifier>(currentEnvironment()));
  d.app.registrar = d.own(std::make_shared<XdgRegistrar>(d.app.osEnv()));
  d.app.hasConsole = hasConsole;
  // Windows and notifications speak the locale's language, as the desktop's own programs do.
  setPlayerLanguage(catalogueFor(localeLanguages(currentEnvironment())));
  return d;
}

}  // namespace dth
