#include "support/spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

namespace dth::support {

namespace {

// Only async-signal-safe calls between fork and exec: the test may run threads.
[[noreturn]] void childFail() { ::_exit(127); }

int openOr(const std::string& path, int flags) {
  return ::open(path.empty() ? "/dev/null" : path.c_str(), flags, 0644);
}

}  // namespace

pid_t spawnHelper(const SpawnOptions& o) {
  std::vector<std::string> envStrings = {"PATH=/usr/local/bin:/usr/bin:/bin"};
  if (!o.home.empty()) envStrings.push_back("HOME=" + o.home);
  for (const auto& [k, v] : o.env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string bin = helperBinary();
  std::vector<std::string> argStrings = {bin};
  argStrings.insert(argStrings.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid > 0) return pid;

  int in = ::open(o.input.c_str(), O_RDONLY | O_NONBLOCK);
  int out = o.outFd >= 0 ? o.outFd : openOr(o.outPath, O_WRONLY | O_CREAT | O_TRUNC);
  int err = o.errFd >= 0 ? o.errFd : openOr(o.errPath, O_WRONLY | O_CREAT | O_TRUNC);
  if (in < 0 || out < 0 || err < 0) childFail();
  // Standard input is read in blocking mode, as a user's would be.
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) childFail();
  if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) childFail();
  // Whatever the test runner was started with (a background job ignores SIGINT).
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction act{};
    act.sa_handler = sig == SIGHUP && o.ignoreHangup ? SIG_IGN : SIG_DFL;
    ::sigaction(sig, &act, nullptr);
  }
  if (o.fileSizeLimit >= 0) {
    // Ignored, the signal turns into the EFBIG that a full disk gives as ENOSPC; at its
    // default it ends the run the moment a write reaches the limit.
    struct sigaction act{};
    act.sa_handler = o.dieAtFileSizeLimit ? SIG_DFL : SIG_IGN;
    ::sigaction(SIGXFSZ, &act, nullptr);
    rlimit noCore{0, 0};
    rlimit lim{static_cast<rlim_t>(o.fileSizeLimit), static_cast<rlim_t>(o.fileSizeLimit)};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0 || ::setrlimit(RLIMIT_FSIZE, &lim) != 0) childFail();
  }
  if (o.uid != 0) {
    // Opened while still root: the other user may not be able to reach the build folder
    // (a checkout below a 0700 folder), and the kernel checks only the file's own mode
    // when the program is started from a descriptor.
    int exe = ::open(bin.c_str(), O_RDONLY | O_CLOEXEC);
    if (exe < 0) childFail();
    if (::setgroups(0, nullptr) != 0 || ::setgid(o.uid) != 0 || ::setuid(o.uid) != 0) childFail();
    ::fexecve(exe, argv.data(), envp.data());
    childFail();
  }
  ::execve(bin.c_str(), argv.data(), envp.data());
  childFail();
}

bool hasEnded(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

int waitBounded(pid_t pid, std::chrono::milliseconds limit, bool* timedOut) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  *timedOut = false;
  int status = 0;
  for (;;) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      *timedOut = true;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

HelperRun runBounded(SpawnOptions o, std::chrono::milliseconds limit) {
  int outP[2], errP[2];
  if (::pipe2(outP, O_CLOEXEC) != 0 || ::pipe2(errP, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  // dup2 in the child clears close-on-exec on the copies it makes.
  o.outFd = outP[1];
  o.errFd = errP[1];
  pid_t pid = spawnHelper(o);
  ::close(outP[1]);
  ::close(errP[1]);

  HelperRun r;
  auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{outP[0], POLLIN, 0}, {errP[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  char buf[65536];
  while ((fds[0].fd >= 0 || fds[1].fd >= 0) && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 10) < 0 && errno != EINTR) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[k]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
      }
    }
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  r.code = waitBounded(pid, std::max(left, std::chrono::milliseconds(0)), &r.timedOut);
  for (const pollfd& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  return r;
}

}  // namespace dth::support
