// The seam a run talks through: the parsed options and everything a run uses besides the
// file system. It sits below every layer that takes an App, so none of them needs the
// command line's header.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "dialog.h"
#include "instances.h"
#include "registrar.h"
#include "startup.h"

namespace dth {

// The title the dialogs and the error report show, and the line --version prints; the
// version is the build's (the project version in CMake).
inline constexpr const char* kTitle = "Dovrik Tessark Helper";
inline constexpr const char* kTitleVersion = "Dovrik Tessark Helper " DTH_VERSION;
// What the program says when opened with nothing to open and no terminal.
inline constexpr const char* kOpenHint = "Open a lumatune:// link or a .lumamap file to send a beatmap to Lumatune.";

struct Options {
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
  // Lines the platform's entry adds to the usage text for its own options.
  std::string usageExtra;
  // The one link or file of a desktop start that the platform's entry took whole from its
  // own command line (Windows, after the shell's marker); the arguments are then not read.
  std::optional<std::string> desktopTarget;
};

}  // namespace dth
