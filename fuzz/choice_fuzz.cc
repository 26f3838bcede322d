// The terminal chooser reads whatever is typed or piped in; only a number in range may
// choose, everything else cancels.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "base/unicode.h"
#include "choose.h"
#include "fuzz_check.h"

namespace {

// The answer as the prompt promises it: an optional sign, digits, nothing else; the
// position it names, or 0.
std::size_t expected(std::string_view input, std::size_t count) {
  std::size_t nl = input.find('\n');
  std::string_view answer =
      dth::trimSpace(input.substr(0, nl == std::string_view::npos ? input.size() : nl + 1));
  bool negative = false;
  if (!answer.empty() && (answer.front() == '+' || answer.front() == '-')) {
    negative = answer.front() == '-';
    answer.remove_prefix(1);
  }
  if (answer.empty()) return 0;
  std::size_t value = 0;
  for (char c : answer) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value > count) value = count + 1;  // out of range already; no overflow
  }
  if (negative || value < 1 || value > count) return 0;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 60000) return 0;  // the whole input must fit in a pipe
  std::size_t count = 1 + data[0] % 12;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<dth::Instance> list;
  for (std::size_t k = 0; k < count; ++k) {
    list.push_back(
        {"Pack " + std::to_string(k + 1), "Prism Launcher", "/g/" + std::to_string(k + 1), false});
  }
  int fds[2];
  FUZZ_CHECK(::pipe2(fds, O_CLOEXEC) == 0);
  FUZZ_CHECK(::write(fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  static FILE* sink = std::fopen("/dev/null", "w");
  dth::App app;
  app.err = sink;
  app.in = fds[0];
  auto picked = dth::consoleChoose(app, list);
  ::close(fds[0]);

  std::size_t want = expected(input, count);
  if (want == 0) {
    FUZZ_CHECK(!picked && picked.error().is(dth::kErrCancelled));
  } else {
    FUZZ_CHECK(picked && picked->dir == list[want - 1].dir);
  }
  return 0;
}
