// Starting the real program with what the plain runner cannot give it: a file-size
// limit, another user, a kill at a chosen moment, many runs at once; and waiting for it
// never longer than a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dth::support {

struct SpawnOptions {
  std::vector<std::string> args;
  std::string home;                        // HOME; unset when empty
  std::map<std::string, std::string> env;  // added to PATH and HOME
  std::string input = "/dev/null";         // standard input, opened read-only
  std::string outPath, errPath;            // standard output and error; /dev/null when empty
  int outFd = -1, errFd = -1;              // or these descriptors, when not -1
  std::string cwd;                         // the test's working folder when empty
  std::int64_t fileSizeLimit = -1;         // RLIMIT_FSIZE in bytes with SIGXFSZ ignored,
  bool dieAtFileSizeLimit = false;         // or with SIGXFSZ killing the run there, no core
  uid_t uid = 0;                           // run as this user and group when not 0 (needs root)
  bool ignoreHangup = false;               // SIGHUP ignored, as under nohup; SIGINT, SIGTERM
                                           // and SIGHUP are otherwise at their default
};

// Starts the program and returns at once.
pid_t spawnHelper(const SpawnOptions& o);

// How a run of the program ended and what it printed (not dth::Outcome, a runCommand result).
struct HelperRun {
  int code = -1;  // exit status, or 128 + signal
  bool timedOut = false;
  std::string out, err;
};

// Waits for the child at most `limit`, then kills it (SIGKILL) and reaps it.
int waitBounded(pid_t pid, std::chrono::milliseconds limit, bool* timedOut);
// Whether the child has ended, without reaping it.
bool hasEnded(pid_t pid);

// spawnHelper, collecting both output streams through pipes (a file-size limit does not
// apply to them), then waitBounded.
HelperRun runBounded(SpawnOptions o, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace dth::support
