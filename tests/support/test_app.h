// A run's seam for tests: streams into memory and a console by default; a test points the
// rest (chooser, alert, registrar, start-up facts, the platform) at its fakes.
#pragma once

#include "app.h"
#include "support/test_support.h"

namespace dth::support {

struct TestApp {
  TestApp() {
    app.out = out.file();
    app.err = err.file();
    app.hasConsole = [this] { return console; };
  }
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  MemStream out, err;
  bool console = true;
  App app;
};

}  // namespace dth::support
