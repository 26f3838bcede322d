// A stand-in for an external program the helper starts (a dialog, a notifier, a
// registration tool): a shell script that records how it was started and gives a canned
// answer, so that tests check what the program was asked, not what it would show.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dth::support {

class FakeTool {
 public:
  // The script `dir`/`name`, written by answer(); its records go next to it, in
  // `dir`/`name`.run/.
  FakeTool(std::string dir, std::string name);
  FakeTool(const FakeTool&) = delete;
  FakeTool& operator=(const FakeTool&) = delete;

  // What each run prints on standard output and error, and its exit status; `last` is
  // shell text run after the records are written, in place of exiting (such as
  // "exec /bin/sleep 60").
  void answer(const std::string& out, int status = 0, const std::string& err = "",
              const std::string& last = "");

  std::string path() const { return dir_ + "/" + name_; }
  const std::string& dir() const { return dir_; }

  // The latest run's records; forget() clears them.
  bool ran() const;
  std::vector<std::string> args() const;
  std::string stdinText() const;
  std::string cwd() const;  // as `pwd` prints it, with the newline
  std::optional<std::string> env(const std::string& name) const;  // nullopt when unset
  void forget() const;

 private:
  std::string record(const char* what) const;
  std::string dir_, name_;
};

}  // namespace dth::support
