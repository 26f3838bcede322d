/*
 * Turns one canned answer into a shell script and reads back what a run of it left behind.
 * answer() writes the text to print and then the script; each run leaves its records beside it,
 * which the accessors read until forget() removes them.
 */
#include "support/fake_tool.h"

#include <filesystem>
#include <utility>

#include "support/test_support.h"

namespace dth::support {

namespace {
// Closes the quotes, adds an escaped quote and opens them again, so it's becomes 'it'\''s' for the
// shell.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

FakeTool::FakeTool(std::string dir, std::string name)
    : dir_(std::move(dir)), name_(std::move(name)) {}

std::string FakeTool::record(const char* what) const { return dir_ + "/" + name_ + ".run/" + what; }

// The script collects the arguments in args.part and renames that to args after the other records,
// so once ran() is true they are all written.
void FakeTool::answer(const std::string& out, int status, const std::string& err,
                      const std::string& last) {
  writeFile(record("out"), out);
  writeFile(record("err"), err);
  // Absolute paths: tests often give the fake a PATH that holds nothing but fakes.
  writeScript(path(), "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > " +
                          quoted(record("args.part")) + "\n/bin/cat > " + quoted(record("stdin")) +
                          "\npwd > " + quoted(record("cwd")) + "\n/usr/bin/env -0 > " +
                          quoted(record("env")) + "\n/bin/mv " + quoted(record("args.part")) + " " +
                          quoted(record("args")) + "\n/bin/cat " + quoted(record("out")) +
                          "\n/bin/cat " + quoted(record("err")) + " >&2\n" +
                          (last.empty() ? "exit " + std::to_string(status) : last) + "\n");
}

bool FakeTool::ran() const { return exists(record("args")); }
std::vector<std::string> FakeTool::args() const { return readNulSeparated(record("args")); }
std::string FakeTool::stdinText() const { return readFile(record("stdin")); }
std::string FakeTool::cwd() const { return readFile(record("cwd")); }

std::optional<std::string> FakeTool::env(const std::string& name) const {
  for (const std::string& entry : readNulSeparated(record("env")))
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  return std::nullopt;
}

void FakeTool::forget() const {
  // Removing a record that does not exist is no error. The files out and err stay, so the canned
  // answer still holds.
  for (const char* what : {"args", "stdin", "cwd", "env"}) std::filesystem::remove(record(what));
}

}  // namespace dth::support
