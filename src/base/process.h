// Starting a program by its full path with an argument list: no shell, no search of
// the executable path, and no time limit on the wait unless the command sets one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fs.h"

namespace dth {

enum class Capture {
  Nothing,   // standard output and error go to the null device
  Stdout,    // standard output captured, standard error to the null device
  Combined,  // standard output and error captured together, in one stream
  Separate,  // standard output into `output`, standard error into `errors`
};

struct Command {
  std::string path;               // full path of the program
  std::vector<std::string> args;  // after the program name
  Capture capture = Capture::Nothing;
  // Bytes for standard input; without it, standard input is the null device.
  std::optional<std::string> input;
  // The child's whole environment ("NAME=value"); without it, this process's.
  std::optional<std::vector<std::string>> environment;
  // Without it the wait has no end; with it, a child still running then is killed
  // (SIGKILL) and reaped, and the outcome is "timed out after N ms".
  std::optional<std::chrono::milliseconds> timeLimit = std::nullopt;
  // The folder the child starts in; without it, this process's working folder.
  std::optional<std::string> workingDir = std::nullopt;
  // Or an open folder, entered through its handle where the system can (Linux and macOS),
  // so that a path swapped meanwhile cannot move the child elsewhere. It must outlive the
  // call.
  const Folder* workingFolder = nullptr;
};

struct Outcome {
  std::string output;  // what was captured, also when the program failed
  std::string errors;  // standard error, with Capture::Separate only
  // Empty when the program started and exited with status 0; else "start PATH: reason"
  // (with errnum()), "exit status N" or "signal: NAME" (with child()), or "timed out after
  // N ms".
  Status status;

  // The status the program exited with, when it started and exited.
  std::optional<int> exitStatus() const {
    if (status) return 0;
    const auto& c = status.error().child();
    if (c && c->signal == 0) return c->exitStatus;
    return std::nullopt;
  }
  // The signal that ended the program, or 0.
  int signal() const {
    if (status) return 0;
    const auto& c = status.error().child();
    return c ? c->signal : 0;
  }
};

Outcome runCommand(const Command& cmd);

// From now on a write to a closed pipe fails with an error instead of ending the program.
// Children still start with default dispositions.
void ignoreBrokenPipes();

}  // namespace dth
