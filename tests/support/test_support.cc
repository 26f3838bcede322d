/*
 * Gives tests scratch folders, file helpers, folder snapshots and a runner for the real program.
 * runHelper sets up standard input, starts the program with an environment built from scratch,
 * feeds it, and has drain collect both output streams before it reaps the child. File helpers that
 * create things throw through check when a step they depend on fails, while the reading ones
 * answer a missing path with an empty or zero result. ScopedTempDir and ScopedLanguage undo their
 * effect when they go out of scope.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "words.h"

namespace dth::support {

namespace {

// The walk is depth first, so a folder arrives as FTW_DP after its contents and rmdir finds it
// empty. Returning 0 keeps the walk going when an entry cannot be removed.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP || type == FTW_D) {
    ::chmod(path, 0755);
    ::rmdir(path);
  } else {
    ::unlink(path);
  }
  return 0;
}

// Removing an entry needs write permission on its folder, so this walk comes before the deleting
// one. It only adds the owner's bits: 0555 becomes 0755.
int makeWritable(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_D) ::chmod(path, st->st_mode | 0700);
  return 0;
}

// Reads errno, so it must follow the failing call with nothing in between that could change it.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the X's in place, which is why the template is a writable string.
  std::string tmpl =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dth-test-XXXXXX";
  check(::mkdtemp(tmpl.data()) != nullptr, "mkdtemp");
  char resolved[PATH_MAX];
  // With symbolic links resolved, the path equals what a program started there reports as its
  // working folder.
  check(::realpath(tmpl.c_str(), resolved) != nullptr, "realpath");
  path_ = resolved;
}

ScopedTempDir::~ScopedTempDir() {
  ::nftw(path_.c_str(), makeWritable, 16, FTW_PHYS);
  ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Builds the path one part at a time and ignores mkdir's result, as a folder may already exist.
// For "a/b", cur goes from "/a" to "a" by the erase, then to "a/b"; an absolute path keeps its
// leading slash.
void makeDirs(const std::string& path) {
  std::string cur;
  std::stringstream ss(path);
  std::string part;
  if (!path.empty() && path[0] == '/') cur = "";
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    cur += "/" + part;
    if (path[0] != '/' && cur.front() == '/') cur.erase(0, 1);
    ::mkdir(cur.c_str(), 0755);
  }
}

// Creates the parent folders first. The mode given to open is cut by the umask and has no effect
// on an existing file, so fchmod sets it exactly at the end.
void writeFile(const std::string& path, const std::string& content, mode_t mode) {
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  check(fd >= 0, "open " + path);
  std::size_t off = 0;
  // write may take only part of the data, so the loop goes on from the offset reached.
  while (off < content.size()) {
    ssize_t n = ::write(fd, content.data() + off, content.size() - off);
    check(n >= 0, "write " + path);
    off += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

// A file that cannot be opened reads as empty text; use exists() to tell the two apart.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A line counts as a comment only when # is its first character; other lines may hold several
// languages, split at white space.
std::vector<std::string> shippedLanguages() {
  std::istringstream in(readFile(DTH_SOURCE_DIR "/po/LINGUAS"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('#')) continue;
    std::istringstream words(line);
    for (std::string w; words >> w;) out.push_back(w);
  }
  return out;
}

// Each NUL ends an entry, so "a", NUL, NUL, "b", NUL gives "a", "" and "b", with no empty entry
// after the last NUL. A last entry without its NUL is kept.
std::vector<std::string> readNulSeparated(const std::string& path) {
  std::vector<std::string> out;
  std::string all = readFile(path);
  for (std::size_t i = 0; i < all.size();) {
    std::size_t z = all.find('\0', i);
    if (z == std::string::npos) z = all.size();
    out.push_back(all.substr(i, z - i));
    i = z + 1;
  }
  return out;
}

// lstat looks at the link itself, so a dangling symbolic link exists too.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void makeSymlink(const std::string& target, const std::string& link) {
  check(::symlink(target.c_str(), link.c_str()) == 0, "symlink " + link);
}

// Gives 0 for a missing path, and a symbolic link's own mode rather than its target's.
mode_t fileMode(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

namespace {
// Keys are paths relative to dir, with "" for dir itself and "/a/b" below it. Modes are printed in
// decimal, so a 0644 file holding "x" becomes "file 420 x". Links are recorded by target and not
// followed, which keeps the recursion inside dir.
void snapshotInto(Snapshot& out, const std::string& dir, const std::string& rel, bool withTimes) {
  const std::string path = dir + rel;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  std::string what = std::to_string(st.st_mode & 07777);
  if (withTimes) {
    what += " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  if (S_ISDIR(st.st_mode)) {
    out[rel] = "dir " + what;
    for (const std::string& name : listNames(path))
      snapshotInto(out, dir, rel + "/" + name, withTimes);
  } else if (S_ISREG(st.st_mode)) {
    out[rel] = "file " + what + " " + readFile(path);
  } else if (S_ISLNK(st.st_mode)) {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    out[rel] = "link " + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  } else {
    out[rel] = "other " + std::to_string(st.st_mode);
  }
}
}  // namespace

Snapshot snapshot(const std::string& dir, bool withTimes) {
  Snapshot out;
  snapshotInto(out, dir, "", withTimes);
  return out;
}

// readdir promises no order, so the names are sorted to make results comparable. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> listNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The end record's signature followed by zeros up to kZipEndSize, so it declares no entries and no
// comment.
std::string zipEnd() { return std::string("PK\5\6", 4) + std::string(kZipEndSize - 4, '\0'); }

std::string zipPackage(const std::string& body) {
  return std::string("PK\3\4", 4) + body + zipEnd();
}

void makeInstance(const std::string& gameDir) {
  writeFile(gameDir + "/mods/luma_tune-1.0.jar", "jar");
}

// Mode 0755 makes the script executable whatever the umask is.
void writeScript(const std::string& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body, 0755);
}

MemStream::MemStream() : f_(::open_memstream(&buf_, &size_)) {}
// The stream must be closed before the buffer is freed, because fclose may still write to it.
MemStream::~MemStream() {
  std::fclose(f_);
  std::free(buf_);
}
// open_memstream brings buf_ and size_ up to date only on a flush or close, so the flush must come
// first.
std::string MemStream::text() {
  std::fflush(f_);
  return std::string(buf_, size_);
}

std::string helperBinary() {
  // `ctest -L program` against another build of the program (the downloads').
  const char* other = std::getenv("DTH_PROGRAM");
  return other != nullptr && *other != '\0' ? other : DTH_HELPER_BINARY;
}

namespace {

// A run that outlives this is killed: a hung program fails its test instead of the suite.
constexpr auto kRunLimit = std::chrono::seconds(60);

// Reads both streams until they close; false when the run passed kRunLimit first.
bool drain(int outFd, int errFd, int ptyFd, RunResult& r) {
  char buf[65536];
  bool outOpen = true, errOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (outOpen || errOpen) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // poll skips negative descriptors, so a stream that has closed drops out without moving the
    // others' places.
    pollfd fds[3] = {
        {outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}, {ptyFd, POLLIN, 0}};
    // The 100 ms timeout brings the loop back to the deadline check even when the program prints
    // nothing.
    if (::poll(fds, 3, 100) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (k == 0 ? outOpen : errOpen) = false;
      }
    }
    // The terminal's echo is read and dropped so it never fills up.
    if (ptyFd >= 0 && fds[2].revents != 0) {
      // ptyFd is this function's own copy: -1 ends the polling here, and runHelper still closes
      // the master.
      if (::read(ptyFd, buf, sizeof buf) <= 0) ptyFd = -1;
    }
  }
  return true;
}

}  // namespace

RunResult runHelper(const RunOptions& opts) {
  RunResult r;
  int outP[2], errP[2];
  // Close-on-exec keeps the parent's pipe ends out of the child; dup2 clears the flag on the
  // copies it makes. Were the child to inherit the write end of its own input, it would never see
  // the end of it.
  check(::pipe2(outP, O_CLOEXEC) == 0 && ::pipe2(errP, O_CLOEXEC) == 0, "pipe");
  int inChild = -1, inParent = -1, ptyMaster = -1;
  std::string tmpInput;
  switch (opts.input) {
    case Input::Null:
      inChild = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      break;
    case Input::Pipe: {
      int p[2];
      check(::pipe2(p, O_CLOEXEC) == 0, "pipe");
      inChild = p[0];
      inParent = p[1];
      break;
    }
    // The child shares this descriptor's offset, so the file is rewound after writing for it to
    // read from the start.
    case Input::File: {
      char tmpl[] = "/tmp/dth-stdin-XXXXXX";
      int fd = ::mkstemp(tmpl);
      check(fd >= 0, "mkstemp");
      tmpInput = tmpl;
      if (::write(fd, opts.inputData.data(), opts.inputData.size()) < 0) {
      }
      ::lseek(fd, 0, SEEK_SET);
      inChild = fd;
      break;
    }
    // O_NOCTTY keeps the terminal from becoming the test process's controlling one.
    case Input::Pty: {
      ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      check(ptyMaster >= 0 && ::grantpt(ptyMaster) == 0 && ::unlockpt(ptyMaster) == 0, "pty");
      inChild = ::open(::ptsname(ptyMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
      check(inChild >= 0, "open pty");
      break;
    }
    // inChild stays -1, which makes the child start with descriptor 0 closed.
    case Input::Closed:
      break;
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (inChild >= 0) {
    posix_spawn_file_actions_adddup2(&fa, inChild, 0);
  } else {
    posix_spawn_file_actions_addclose(&fa, 0);
  }
  posix_spawn_file_actions_adddup2(&fa, outP[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errP[1], 2);
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());

  std::vector<std::string> envStrings;
  if (!opts.env.contains("PATH")) envStrings.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  if (!opts.home.empty()) envStrings.push_back("HOME=" + opts.home);
  for (const auto& [k, v] : opts.env) envStrings.push_back(k + "=" + v);
  // Pointers are taken only once envStrings is complete, as a later push_back could move the
  // strings.
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string bin = opts.binary.empty() ? helperBinary() : opts.binary;
  std::vector<std::string> argStrings = {bin};
  argStrings.insert(argStrings.end(), opts.args.begin(), opts.args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid;
  int rc = ::posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data());
  // The parent gives up its copies of the child's ends after the spawn; while it held a write end,
  // drain would never see the stream close.
  posix_spawn_file_actions_destroy(&fa);
  ::close(outP[1]);
  ::close(errP[1]);
  if (inChild >= 0) ::close(inChild);
  if (rc != 0) {
    // posix_spawn returns its error instead of setting errno, which is where check looks.
    errno = rc;
    check(false, "posix_spawn " + bin);
  }

  // A program that exits without reading its input would otherwise end the test process with
  // SIGPIPE. It is ignored only after the spawn, so the child does not inherit that.
  struct sigaction ign{}, prev{};
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ign, &prev);
  // Closing the pipe after the write is what gives the program its end of input.
  if (inParent >= 0) {
    if (::write(inParent, opts.inputData.data(), opts.inputData.size()) < 0) {
    }
    ::close(inParent);
  }
  if (ptyMaster >= 0 && !opts.inputData.empty()) {
    if (::write(ptyMaster, opts.inputData.data(), opts.inputData.size()) < 0) {
    }
  }
  if (!drain(outP[0], errP[0], ptyMaster, r)) {
    ::kill(pid, SIGKILL);
    r.err += "\n(killed: still running after " + std::to_string(kRunLimit.count()) + " s)\n";
  }
  ::sigaction(SIGPIPE, &prev, nullptr);
  ::close(outP[0]);
  ::close(errP[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Closed only after the child is reaped, since closing the master hangs up its terminal.
  if (ptyMaster >= 0) ::close(ptyMaster);
  if (!tmpInput.empty()) ::unlink(tmpInput.c_str());
  // A run killed at the limit gives 128 + 9 = 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

ScopedLanguage::ScopedLanguage(const std::string& language) : ok_(setPlayerLanguage(language)) {}

// Does not bring back the language set before, so an inner scope also ends an outer one's setting.
ScopedLanguage::~ScopedLanguage() { setPlayerLanguage(""); }

// Erases every occurrence of the names, then collects runs of three or more ASCII letters: "to the
// file2" gives "the" and "file". A name must not be empty, as find would match it forever.
std::vector<std::string> englishWords(std::string text, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (std::size_t at; (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
  }
  static const std::regex word("[A-Za-z]{3,}");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator();
       ++it) {
    found.push_back(it->str());
  }
  return found;
}

}  // namespace dth::support
