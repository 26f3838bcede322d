// One wiring per platform: how the system hands the program its command line, and the
// desktop a run talks to (streams, chooser, alert, notifier, registrar, console test).
// makeDesktop is defined once for each system, in desktop_linux.cc, desktop_darwin.cc and
// desktop_win32.cc, so the entry (main.cc) is the same everywhere and holds no #if.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app.h"

namespace dth {

struct Desktop {
  // The seam the run talks through, pointing at the desktop objects owned here; main adds
  // the start-up facts.
  App app;
  // The arguments for run, the program's own name left out.
  std::vector<std::string> args;
  // Set when the start was dealt with here and nothing is left for run: the exit code.
  std::optional<int> exitCode;
  // Set when the start is not a run (macOS app mode): called with app in place of run, it
  // returns the exit code.
  std::function<int(App&)> enter;
  // Called once run has returned, before the program ends; may be empty.
  std::function<void()> finish;

  // Keeps `object` alive as long as the desktop, for app to point at.
  template <class T>
  T* own(std::shared_ptr<T> object) {
    T* raw = object.get();
    owned_.push_back(std::move(object));
    return raw;
  }

 private:
  std::vector<std::shared_ptr<void>> owned_;
};

// Reads the start the system's way (argc and argv, or the system's own command line) and
// builds its desktop. Never fails: what cannot be set up shows up when the run uses it.
Desktop makeDesktop(int argc, char** argv);

}  // namespace dth
