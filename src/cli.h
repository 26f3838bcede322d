// The command line: options, dispatch, exit codes and the one error report.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "dialog.h"
#include "instances.h"
#include "register.h"

namespace dth {

inline constexpr const char* kTitle = "Dovrik Tessark Helper";
inline constexpr const char* kTitleVersion = "Dovrik Tessark Helper 0.1.0";

struct options {
  std::string instanceDir;
  bool ask = false;
  bool quiet = false;
  // The desktop entry started the run: no console whatever standard input is, and a
  // notification on success.
  bool fromDesktop = false;
  std::string target;
  std::string action;  // "help", "version", "register", "unregister", "status" or ""
};

// Everything a run talks to besides the file system; main fills it with the real ones,
// tests with fakes.
struct App {
  FILE* out = stdout;
  FILE* err = stderr;
  int in = 0;  // standard input, for the terminal chooser
  Startup startup;
  Chooser* chooser = nullptr;
  Alert* alert = nullptr;
  Notifier* notifier = nullptr;
  Registrar* registrar = nullptr;
  std::function<bool()> hasConsole;
  std::function<Platform()> osEnv;
};

// The options, or "--instance needs a directory", "unknown option \"X\" (try --help)",
// "give one link or one file at a time".
Result<options> parseArgs(const std::vector<std::string>& args);

// Runs one command line; returns the exit code (0, 1 or 2).
int run(const std::vector<std::string>& args, App& app);

// The one error report: "Dovrik Tessark Helper: " and the message on the error stream,
// then, without a console, the message in the alert.
void fail(App& app, const Error& e);

extern const char* const usageText;

// The register and unregister actions: each writes its confirmation line on success and
// nothing when it fails.
Status registerAction(App& app);
Status unregisterAction(App& app);

}  // namespace dth
