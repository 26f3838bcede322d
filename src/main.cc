// The entry, the same on every system: captures how the program was started, lets the
// platform's wiring read the start and build its desktop, and hands the arguments to run.
#include "cli.h"
#include "desktop.h"
#include "startup.h"
#include "target.h"

int main(int argc, char** argv) {
  dth::App app;
  app.startup = dth::captureStartup();
  const dth::Desktop desktop = dth::makeDesktop(argc, argv, app.startup);
  if (desktop.exitCode) return *desktop.exitCode;
  desktop.wire(app);
  app.osEnv = dth::osEnv;
  const int code = desktop.enter ? desktop.enter(app) : dth::run(desktop.args, app);
  if (desktop.finish) desktop.finish();
  return code;
}
