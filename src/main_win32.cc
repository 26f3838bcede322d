// The Windows entry: a window-subsystem program, so a start by the shell's link handler
// shows no console window. It takes the command line in UTF-16, borrows the console of the
// terminal it was started from unless the shell started it (--no-console), and hands the
// arguments, in UTF-8, to run.
#include <string>
#include <vector>

#include "app.h"
#include "base/winutil.h"
#include "cli.h"
#include "console.h"
#include "console_win32.h"
#include "dialogs_win32.h"
#include "instances.h"
#include "registrar_win32.h"
#include "startup.h"
#include "target.h"

// NOLINTNEXTLINE(readability-identifier-naming): the entry -municode links to
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  bool shellStart = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = dth::narrow(argv[i]);
    if (a == dth::kShellStartOption) {
      shellStart = true;
      continue;
    }
    args.push_back(std::move(a));
  }
  if (!shellStart) dth::attachParentConsole();
  dth::ConsoleStreams streams = dth::utf8Console();

  dth::App app;
  app.out = streams.out;
  app.err = streams.err;
  app.in = streams.in;
  app.startup = dth::captureStartup();
  dth::WindowsDialogs dialogs;
  dth::WindowsRegistrar registrar;
  app.chooser = &dialogs;
  app.alert = &dialogs;
  app.registrar = &registrar;
  // Started by the shell there is no console, whatever the handles the shell passed on.
  if (shellStart) {
    app.hasConsole = [] { return false; };
  } else {
    app.hasConsole = dth::hasConsole;
  }
  app.osEnv = dth::osEnv;
  app.usageExtra = dth::kWindowsUsage;
  int code = dth::run(args, app);
  dth::flushConsole();
  return code;
}
