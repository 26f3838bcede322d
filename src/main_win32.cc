// The Windows entry: a window-subsystem program, so a start by the shell's link handler
// shows no console window. It reads its command line in UTF-16 itself: after the shell's
// marker the rest is the one link or file, whole; otherwise it is split as the C runtime
// would. It borrows the console of the terminal it was started from unless the shell
// started it, and hands the arguments, in UTF-8, to run.
#include <windows.h>

#include <string>
#include <vector>

#include "app.h"
#include "base/cmdline_split.h"
#include "base/winutil.h"
#include "cli.h"
#include "console.h"
#include "console_win32.h"
#include "dialogs_win32.h"
#include "instances.h"
#include "notifier_win32.h"
#include "registrar_win32.h"
#include "startup.h"
#include "target.h"

// NOLINTNEXTLINE(readability-identifier-naming): the entry -municode links to
int wmain(int, wchar_t**) {
  const std::string line = dth::narrow(::GetCommandLineW());
  std::vector<std::string> args = dth::splitCommandLine(line);
  args.erase(args.begin());
  const auto shellTarget = dth::textAfterMarker(line, {dth::kShellStartOption, dth::kLegacyShellStartOption});
  const bool console = !shellTarget && dth::attachParentConsole();
  dth::WindowsDialogs dialogs;
  // Double-clicked: nothing to open and nowhere to print the usage.
  if (args.empty() && !console) {
    dth::showInformation(dth::kTitle, dth::kOpenHint);
    return 0;
  }
  dth::ConsoleStreams streams = dth::utf8Console();

  dth::App app;
  app.out = streams.out;
  app.err = streams.err;
  app.in = streams.in;
  app.startup = dth::captureStartup();
  dth::WindowsRegistrar registrar;
  dth::WindowsNotifier notifier;
  app.chooser = &dialogs;
  app.alert = &dialogs;
  app.registrar = &registrar;
  app.notifier = &notifier;
  app.hasConsole = dth::hasConsole;
  app.osEnv = dth::osEnv;
  app.desktopTarget = shellTarget;
  int code = dth::run(args, app);
  dth::flushConsole();
  return code;
}
