// The entry, the same on every system: captures how the program was started, lets the
// platform's wiring read the start and build its desktop, and hands the arguments to run.
#include "cli.h"
#include "desktop.h"
#include "startup.h"

int main(int argc, char** argv) {
  const dth::Startup startup = dth::captureStartup();
  dth::Desktop desktop = dth::makeDesktop(argc, argv);
  if (desktop.exitCode) return *desktop.exitCode;
  desktop.app.startup = startup;
  dth::App& app = desktop.app;
  const int code = desktop.enter ? desktop.enter(app) : dth::run(desktop.args, app);
  if (desktop.finish) desktop.finish();
  return code;
}
