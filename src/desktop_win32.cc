// Windows: a window-subsystem program, so a start by the shell's link handler shows no
// console window. It reads its command line in UTF-16 itself and, unless the shell started
// it, borrows the console of the terminal it was started from; the run writes UTF-8 through
// streams of its own (console_win32).
#include "desktop.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "base/cmdline_split.h"
#include "base/winutil.h"
#include "console.h"
#include "console_win32.h"
#include "dialogs_win32.h"
#include "notifier_win32.h"
#include "registrar_win32.h"
#include "words.h"

namespace dth {

namespace {

// The display languages the user chose in Settings, most preferred first ("pt-BR").
std::vector<std::string> userLanguages() {
  ULONG count = 0, size = 0;
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return {};
  }
  std::wstring names(size, L'\0');
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) return {};
  std::vector<std::string> tags;
  for (const wchar_t* p = names.c_str(); *p != L'\0'; p += std::wcslen(p) + 1) {
    tags.push_back(narrow(p));
  }
  return tags;
}

}  // namespace

Desktop makeDesktop(int, char**) {
  Desktop d;
  const std::string line = narrow(::GetCommandLineW());
  // After the shell's marker the rest of the line is the one link or file, taken whole:
  // split, a link holding double quotes could add options.
  bool console = false;
  if (auto target = textAfterMarker(line, {kFromDesktopOption, kLegacyShellStartOption})) {
    d.args = {kFromDesktopOption, std::move(*target)};
  } else {
    d.args = splitCommandLine(line);
    d.args.erase(d.args.begin());
    console = attachParentConsole();
  }
  // Double-clicked, or started from the Start menu: nothing to open, so the player chooses
  // the game that links go to.
  if (d.args.empty() && !console) d.args = {kChooseOption, kFromDesktopOption};
  const ConsoleStreams streams = utf8Console();
  d.app.out = streams.out;
  d.app.err = streams.err;
  d.app.in = streams.in;
  auto* dialogs = d.own(std::make_shared<WindowsDialogs>());
  d.app.chooser = dialogs;
  d.app.alert = dialogs;
  d.app.notifier = d.own(std::make_shared<WindowsNotifier>());
  d.app.registrar = d.own(std::make_shared<WindowsRegistrar>());
  d.app.hasConsole = hasConsole;
  d.finish = flushConsole;
  setPlayerLanguage(catalogueFor(userLanguages()));
  return d;
}

}  // namespace dth
