// The entry: captures how the program was started and hands the arguments to run.
#include <string>
#include <vector>

#include "base/environ.h"
#include "base/path.h"
#include "base/process.h"
#include "choose.h"
#include "cli.h"
#include "desktop.h"
#include "dialog_darwin.h"
#include "dialog_linux.h"
#include "register.h"
#include "register_darwin.h"
#include "register_linux.h"
#include "seturl.h"

int main(int argc, char** argv) {
  // A closed standard output is a failed write to ignore, not a reason to die.
  dth::ignoreBrokenPipes();
  dth::App app;
  app.startup = dth::captureStartup();
  dth::compileSetIDPattern();
#if DTH_LINUX_DESKTOP
  dth::LinuxDialogs dialogs(dth::currentEnvironment());
  dth::LinuxRegistrar registrar(dth::OSEnv());
#else
  dth::DarwinDialogs dialogs;
  dth::DarwinRegistrar registrar;
#endif
  app.chooser = &dialogs;
  app.alert = &dialogs;
  app.registrar = &registrar;
  app.hasConsole = dth::hasConsole;
  app.osEnv = dth::OSEnv;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return dth::run(args, app);
}
