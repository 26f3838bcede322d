// One wiring per platform: how the system hands the program its command line, and the
// desktop a run talks to (streams, chooser, alert, notifier, registrar, console test).
// makeDesktop is defined once for each system, in desktop_linux.cc, desktop_darwin.cc and
// desktop_win32.cc, so the entry (main.cc) is the same everywhere and holds no #if.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app.h"

namespace dth {

struct Desktop {
  // The arguments for run, the program's own name left out.
  std::vector<std::string> args;
  // Set when the start was dealt with here and nothing is left for run: the exit code.
  std::optional<int> exitCode;
  // Set when the start is not a run (macOS app mode): called with the wired App in place of
  // run, it returns the exit code.
  std::function<int(App&)> enter;

  FILE* out = stdout;
  FILE* err = stderr;
  int in = 0;  // standard input, for the terminal chooser
  std::shared_ptr<Chooser> chooser;
  std::shared_ptr<Alert> alert;
  std::shared_ptr<Notifier> notifier;
  std::shared_ptr<Registrar> registrar;
  std::function<bool()> hasConsole;
  // The usage lines of the options only this system has; "" for none.
  std::string usageExtra;
  // Called once run has returned, before the program ends; may be empty.
  std::function<void()> finish;

  // Points `app` at the streams, the desktop objects (which stay owned here), the console
  // test and the usage lines.
  void wire(App& app) const {
    app.out = out;
    app.err = err;
    app.in = in;
    app.chooser = chooser.get();
    app.alert = alert.get();
    app.notifier = notifier.get();
    app.registrar = registrar.get();
    app.hasConsole = hasConsole;
    app.usageExtra = usageExtra;
  }
};

// Reads the start the system's way (argc and argv, or the system's own command line) and
// builds its desktop. `startup` is what main captured first. Never fails: what cannot be
// set up shows up when the run uses it.
Desktop makeDesktop(int argc, char** argv, const Startup& startup);

}  // namespace dth
