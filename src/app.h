// The seam a run talks through: the parsed options and everything a run uses besides the
// file system. It sits below every layer that takes an App, so none of them needs the
// command line's header.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "dialog.h"
#include "platform.h"
#include "product.h"
#include "registrar.h"
#include "startup.h"
#include "words.h"

namespace dth {

// What every launcher passes, the one link or file after it: the Linux desktop entry, the
// Windows open commands, the macOS app mode.
inline constexpr const char* kFromDesktopOption = "--from-desktop";

// What a run does. The command line's table of actions (cli.cc) spells each and runs it.
enum class Action { Deliver, Help, Version, Register, Unregister, Status, Choose };

// What the program says when opened with nothing to open and no terminal.
inline constexpr const char* kOpenHint =
    trLater("Open a lumatune:// link or a .lumamap file to send a beatmap to Lumatune.");

// Chooses the game for the next links, from a terminal or a menu.
inline constexpr const char* kChooseOption = "--choose";

struct Options {
  std::string instanceDir;
  bool ask = false;
  bool quiet = false;
  // The desktop started the run (--from-desktop): no console whatever standard input is,
  // and a notification on success. run turns it into that, in one place.
  bool fromDesktop = false;
  std::string target;
  Action action = Action::Help;
};

// Everything a run talks to besides the file system; the platform's makeDesktop points it
// at the real ones, tests at fakes.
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
  // The running system; the only default, which tests replace with scratch homes.
  std::function<Platform()> osEnv = dth::osEnv;
};

}  // namespace dth
