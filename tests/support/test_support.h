// Fixtures shared by the tests: scratch folders, small file helpers, in-memory streams
// and a runner that starts the real program the way a user does.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dth::support {

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it afterwards.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  // path()/rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Creates missing parents (0755) and writes the file.
void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644);
std::string readFile(const std::string& path);
// The languages of po/LINGUAS, in its order.
std::vector<std::string> shippedLanguages();
// The NUL-terminated texts a fake tool recorded, such as its arguments.
std::vector<std::string> readNulSeparated(const std::string& path);
bool exists(const std::string& path);  // lstat succeeds
void makeDirs(const std::string& path);
void makeSymlink(const std::string& target, const std::string& link);
mode_t fileMode(const std::string& path);  // permission bits, lstat
// Names in a folder, sorted; empty when it cannot be listed.
std::vector<std::string> listNames(const std::string& dir);
// The bytes of a package: the zip signature, `body`, and an end-of-central-directory
// record (22 bytes), so that it begins and ends like a zip archive.
std::string zipPackage(const std::string& body);
inline constexpr std::size_t kZipEndSize = 22;
// The record alone.
std::string zipEnd();
// A game folder holding mods/luma_tune-1.0.jar.
void makeInstance(const std::string& gameDir);

// Everything at and below `dir`, keyed by the path below it ("" for `dir`, "/a/b" below):
// the type and permission bits, a file's bytes, a link's target, and with `withTimes` the
// modification time. Two snapshots are equal only when nothing was added, removed or
// changed (with `withTimes`, not even rewritten as it was).
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& dir, bool withTimes = false);

// An executable shell script at `path` ("#!/bin/sh" and `body`).
void writeScript(const std::string& path, const std::string& body);

// A FILE* writing into memory; text() flushes and returns what was written.
class MemStream {
 public:
  MemStream();
  ~MemStream();
  MemStream(const MemStream&) = delete;
  MemStream& operator=(const MemStream&) = delete;
  FILE* file() { return f_; }
  std::string text();

 private:
  char* buf_ = nullptr;
  size_t size_ = 0;
  FILE* f_;
};

enum class Input { Null, Pipe, File, Pty, Closed };

struct RunOptions {
  std::vector<std::string> args;
  std::string home;  // HOME; unset when empty
  Input input = Input::Pipe;
  std::string inputData;                   // for Pipe, File and Pty (for Pty, sent after start)
  std::map<std::string, std::string> env;  // added to a minimal environment; PATH replaces its own
  std::string cwd;                         // working folder; the test's when empty
  std::string binary;                      // the program; the built helper when empty
};

struct RunResult {
  int code = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Starts the program with a minimal environment (PATH, HOME and `env` only) and waits.
RunResult runHelper(const RunOptions& opts);

// Path of the built program.
std::string helperBinary();

// The player's language of this process (words.h) for one test, English again after it.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const std::string& language);
  ~ScopedLanguage();
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// The runs of three or more plain Latin letters in `text` once `names` are taken out: in the
// pseudo-language, English words that did not go through the catalogue.
std::vector<std::string> englishWords(std::string text, const std::vector<std::string>& names);

}  // namespace dth::support
