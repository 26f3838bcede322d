// Windows: a window-subsystem program, so a start by the shell's link handler shows no
// console window. It reads its command line in UTF-16 itself and, unless the shell started
// it, borrows the console of the terminal it was started from; the run writes UTF-8 through
// streams of its own (console_win32).
#include "desktop.h"

#include <windows.h>

#include <algorithm>

#include "base/cmdline_split.h"
#include "base/winutil.h"
#include "console.h"
#include "console_win32.h"
#include "dialogs_win32.h"
#include "registrar_win32.h"

namespace dth {

Desktop makeDesktop(int, char**, const Startup&) {
  Desktop d;
  d.args = splitCommandLine(narrow(::GetCommandLineW()));
  d.args.erase(d.args.begin());
  const auto marker = std::ranges::find(d.args, kShellStartOption);
  const bool shellStart = marker != d.args.end();
  if (shellStart) d.args.erase(marker);
  if (!shellStart) attachParentConsole();
  const ConsoleStreams streams = utf8Console();
  d.out = streams.out;
  d.err = streams.err;
  d.in = streams.in;
  auto dialogs = std::make_shared<WindowsDialogs>();
  d.chooser = dialogs;
  d.alert = dialogs;
  d.registrar = std::make_shared<WindowsRegistrar>();
  // Started by the shell there is no console, whatever the handles the shell passed on.
  if (shellStart) {
    d.hasConsole = [] { return false; };
  } else {
    d.hasConsole = hasConsole;
  }
  d.usageExtra = kWindowsUsage;
  d.finish = flushConsole;
  return d;
}

}  // namespace dth
