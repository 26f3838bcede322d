// Desktop notifications on macOS: the system's own, shown by the script runner.
#pragma once

#include <string>

#include "dialog.h"

namespace dth {

extern const char* const kNotifyScript;

class MacosNotifier : public Notifier {
 public:
  // The runner's full path is a seam: tests pass a fake script.
  explicit MacosNotifier(std::string scriptRunner = "/usr/bin/osascript")
      : runner_(std::move(scriptRunner)) {}

  // The program's title as the heading, `summary` below it and `body` as the text;
  // bounded in time, failures swallowed.
  void notify(std::string_view summary, std::string_view body) override;

 private:
  std::string runner_;
};

}  // namespace dth
