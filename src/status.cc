/*
 * Prints a plain-text report to the app's output, from the version and handler registration down
 * to the instances found. It runs straight through: a section whose facts cannot be had says so or
 * is left out, and the rest still prints. The settings loaded midway also feed the instance search
 * at the end.
 */
#include "status.h"

#include "base/quote.h"
#include "base/strings.h"
#include "config.h"
#include "inbox.h"
#include "instances.h"
#include "roots.h"

namespace dth {

namespace {

// Buffered: a report of thousands of instances is written in a few large writes.
void line(App& app, const std::string& text) {
  std::fputs(text.c_str(), app.out);
  std::fputc('\n', app.out);
}

}  // namespace

void printStatus(App& app) {
  // One triple for both the settings path and the search roots, so they cannot disagree.
  const Platform platform = app.osEnv();
  const Result<std::string> exe = executablePath(app.startup);

  line(app, kTitleVersion);
  // A missing path only drops this line; the registrar below is handed the Result itself, error
  // included.
  if (exe) line(app, "binary: " + displayPath(*exe));
  line(app, "");
  line(app, "Registered with the operating system:");
  if (app.registrar != nullptr) {
    for (const std::string& l : app.registrar->registrationStatus(exe)) line(app, "  " + l);
  } else {
    line(app, "  handler registration: not supported on this system");
  }
  line(app, "");
  if (app.chooser != nullptr) {
    const std::vector<std::string> dialogs = app.chooser->dialogStatus();
    for (const std::string& l : dialogs) line(app, l);
    // With no dialog lines, the blank line printed above already separates the sections.
    if (!dialogs.empty()) line(app, "");
  }

  // Stays default-constructed when there is no settings path; the remembered-instance line and the
  // search below read it either way.
  Config config;
  if (auto path = configPath(platform); !path) {
    line(app, concat("config: unavailable (", path.error().message(), ")"));
  } else {
    config = loadConfig(*path);
    line(app, "config: " + displayPath(*path));
  }
  if (!config.chosen.empty()) {
    line(app, "remembered instance: " + displayPath(config.chosen));
  } else {
    line(app, "remembered instance: none (the helper will ask when there is more than one)");
  }
  line(app, "");

  const std::vector<Instance> found = discover(searchRoots(platform), config.remembered());
  if (found.empty()) {
    line(app, "Minecraft instances with the mod: none found");
    line(app, "  (an instance counts when mods/luma_tune-*.jar is in it)");
  } else {
    line(app, concat("Minecraft instances with the mod (", found.size(), "):"));
    for (const Instance& i : found) {
      line(app, "  " + i.displayLabel());
      line(app, "    " + displayPath(i.dir));
      line(app, "    inbox: " + displayPath(inboxPath(i.dir)));
    }
  }
  // line leaves its text in the stream's buffer, so whatever is still held there is pushed out
  // here.
  std::fflush(app.out);
}

}  // namespace dth
