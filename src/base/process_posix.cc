/*
 * Runs a child through posix_spawn and turns the way it ended into an Outcome. runCommand opens
 * pipes only for the streams the command feeds or captures, describes the child's descriptors,
 * folder and signals as spawn actions and attributes, and closes its own copies of the child's
 * ends after the start. exchange then moves the data, and waitChild collects the exit afterwards,
 * both against one deadline. If either runs out of time, the child is killed and still reaped.
 */
#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "base/fs.h"
#include "base/posix_sys.h"
#include "base/strings.h"

extern char** environ;

namespace dth {

namespace {

bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int p[2];
  // openPipe returns its error, while the callers build their message from errno, so it is copied
  // there.
  if (int e = sys::openPipe(p); e != 0) {
    errno = e;
    return false;
  }
  readEnd = Fd(p[0]);
  writeEnd = Fd(p[1]);
  return true;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left before `deadline` for poll: -1 without one, 0 once it has passed.
int pollTimeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  // Rounding up keeps 0.3 ms from becoming 0, which exchange takes to mean that the deadline has
  // passed. The cap keeps a long limit within int; when a capped poll runs out, the loop simply
  // polls again.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Feeds `input` and drains the outputs together, so neither side can block the other.
// False when the deadline passed first.
bool exchange(Fd& in, const std::string& input, Fd& out, std::string& captured, Fd& err,
              std::string& errors, const std::optional<Clock::time_point>& deadline) {
  std::size_t sent = 0;
  // With nothing to send, closing the pipe at once lets the child see the end of its input.
  if (in.get() >= 0 && input.empty()) in.reset();
  // poll reports room for some bytes, not for the whole rest. A blocking write of a large input
  // could stall here while the child is itself stalled on output that nobody reads.
  if (in.get() >= 0) ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
  char buf[8192];
  Fd* readers[2] = {&out, &err};
  std::string* sinks[2] = {&captured, &errors};
  while (in.get() >= 0 || out.get() >= 0 || err.get() >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    // Closed ends are left out of the poll set, so the slots shift; these indexes record where
    // each open end landed, -1 for none.
    int inIdx = -1, readIdx[2] = {-1, -1};
    if (in.get() >= 0) {
      inIdx = static_cast<int>(n);
      fds[n++] = {in.get(), POLLOUT, 0};
    }
    for (int k = 0; k < 2; ++k) {
      if (readers[k]->get() >= 0) {
        readIdx[k] = static_cast<int>(n);
        fds[n++] = {readers[k]->get(), POLLIN, 0};
      }
    }
    const int wait = pollTimeout(deadline);
    const int ready = ::poll(fds, n, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Only a poll that was given no time proves the deadline has passed; after any other empty
    // return the time left is worked out anew.
    if (ready == 0 && wait == 0) return false;
    // Error events count too: when the child has closed its input, the write fails with EPIPE and
    // the pipe is dropped. That needs SIGPIPE ignored, which runCommand sees to.
    if (inIdx >= 0 && fds[inIdx].revents != 0) {
      ssize_t w = ::write(in.get(), input.data() + sent, input.size() - sent);
      if (w > 0) sent += static_cast<std::size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) in.reset();
    }
    for (int k = 0; k < 2; ++k) {
      if (readIdx[k] < 0 || fds[readIdx[k]].revents == 0) continue;
      ssize_t r = ::read(readers[k]->get(), buf, sizeof buf);
      if (r > 0) {
        sinks[k]->append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The end of the stream comes only when every copy of the write end is closed, so a
        // grandchild that inherited it keeps the loop going after the child itself has exited.
        readers[k]->reset();
      }
    }
  }
  return true;
}

// Waits for the child until the deadline; false when it was still running then.
bool waitChild(pid_t pid, int& wstatus, const std::optional<Clock::time_point>& deadline,
               int& waitError) {
  for (;;) {
    // waitpid returns 0 only with WNOHANG, which is used only when there is a deadline; that is
    // why `*deadline` below can be read without a test.
    pid_t r = ::waitpid(pid, &wstatus, deadline ? WNOHANG : 0);
    if (r == pid) return true;
    if (r < 0) {
      if (errno == EINTR) continue;
      // A failed wait also returns true, because it is no timeout; the caller must look at
      // waitError before it trusts wstatus.
      waitError = errno;
      return true;
    }
    if (Clock::now() >= *deadline) return false;
    // A child with no pipes to this process gives nothing to poll on; a short nap will do.
    ::usleep(5000);
  }
}

}  // namespace

void ignoreBrokenPipes() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

Outcome runCommand(const Command& cmd) {
  Outcome result;
  Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (cmd.input && !makePipe(inRead, inWrite)) {
    result.status = failure(sysError("start", cmd.path, errno));
    return result;
  }
  if (cmd.capture != Capture::Nothing && !makePipe(outRead, outWrite)) {
    result.status = failure(sysError("start", cmd.path, errno));
    return result;
  }
  if (cmd.capture == Capture::Separate && !makePipe(errRead, errWrite)) {
    result.status = failure(sysError("start", cmd.path, errno));
    return result;
  }

  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions); e != 0) {
    result.status = failure(sysError("start", cmd.path, e));
    return result;
  }
  // Each action can fail (no memory); a child started without one would write to the
  // wrong place, so the first failure stops the start.
  int actionErr = 0;
  auto add = [&](int e) {
    if (actionErr == 0) actionErr = e;
  };
  if (cmd.input) {
    add(posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0));
  } else {
    add(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
  }
  if (cmd.capture == Capture::Nothing) {
    add(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0));
  } else {
    add(posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1));
  }
  if (cmd.capture == Capture::Combined) {
    // Both descriptors share one pipe, so the two streams arrive in the order the child wrote
    // them.
    add(posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 2));
  } else if (cmd.capture == Capture::Separate) {
    add(posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2));
  } else {
    add(posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0));
  }
  // The open folder wins when both are set.
  if (cmd.workingFolder != nullptr) {
    add(posix_spawn_file_actions_addfchdir_np(&actions, cmd.workingFolder->handle()));
  } else if (cmd.workingDir) {
    add(posix_spawn_file_actions_addchdir_np(&actions, cmd.workingDir->c_str()));
  }
  if (actionErr != 0) {
    posix_spawn_file_actions_destroy(&actions);
    result.status = failure(sysError("start", cmd.path, actionErr));
    return result;
  }

  // The child starts with default signal dispositions whatever this process set.
  posix_spawnattr_t attr;
  if (int e = posix_spawnattr_init(&attr); e != 0) {
    posix_spawn_file_actions_destroy(&actions);
    result.status = failure(sysError("start", cmd.path, e));
    return result;
  }
  sigset_t all;
  sigfillset(&all);
  add(posix_spawnattr_setsigdefault(&attr, &all));
  sigset_t none;
  sigemptyset(&none);
  add(posix_spawnattr_setsigmask(&attr, &none));
  // Ignored signals and the blocked mask would otherwise survive into the new program. The two
  // sets above take effect only through these flags.
  add(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  if (actionErr != 0) {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    result.status = failure(sysError("start", cmd.path, actionErr));
    return result;
  }

  // The arrays borrow the strings of `cmd`, which must stay unchanged until posix_spawn returns;
  // both lists need the closing null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cmd.path.c_str()));
  for (const std::string& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  char** env = environ;
  if (cmd.environment) {
    for (const std::string& e : *cmd.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid;
  // posix_spawn reports its failure as its result, not in errno.
  int rc = ::posix_spawn(&pid, cmd.path.c_str(), &actions, &attr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While this process held a write end, its reads would never reach the end of the output and
  // exchange would not finish; holding the read end would hide that the child stopped reading.
  inRead.reset();
  outWrite.reset();
  errWrite.reset();
  if (rc != 0) {
    result.status = failure(sysError("start", cmd.path, rc));
    return result;
  }

  // SIGPIPE from a child that stops reading its input must not end this process.
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  std::optional<Clock::time_point> deadline;
  // The limit counts from after the start and covers the exchange and the wait together.
  if (cmd.timeLimit) deadline = Clock::now() + *cmd.timeLimit;
  bool inTime = exchange(inWrite, cmd.input.value_or(std::string()), outRead, result.output,
                         errRead, result.errors, deadline);
  ::sigaction(SIGPIPE, &previous, nullptr);

  int wstatus = 0, waitError = 0;
  if (inTime) inTime = waitChild(pid, wstatus, deadline, waitError);
  // This is reached only with a deadline, so timeLimit has a value. The second wait reaps the
  // killed child, and output captured so far stays in the result.
  if (!inTime) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = failure(concat("timed out after ", cmd.timeLimit->count(), " ms"));
    return result;
  }
  if (waitError != 0) {
    result.status = failure(sysError("wait", waitError));
    return result;
  }
  if (WIFEXITED(wstatus)) {
    // The pair is exit status, then signal. A signal of 0 marks a normal exit, which
    // Outcome::exitStatus relies on; status 0 leaves the result untouched.
    if (int code = WEXITSTATUS(wstatus); code != 0)
      result.status = failure(Error(concat("exit status ", code)).withChild({code, 0}));
  } else if (WIFSIGNALED(wstatus)) {
    const char* name = ::strsignal(WTERMSIG(wstatus));
    // The name is copied before it is changed, as strsignal's buffer is not ours. On Linux
    // SIGKILL's "Killed" becomes "signal: killed".
    std::string text = name != nullptr ? name : concat("signal ", WTERMSIG(wstatus));
    if (!text.empty())
      text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    result.status = failure(Error(concat("signal: ", text)).withChild({0, WTERMSIG(wstatus)}));
  }
  return result;
}

}  // namespace dth
