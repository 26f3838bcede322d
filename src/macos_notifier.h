// The success notification on macOS, posted by the app itself, so it carries the app's name
// and icon: through UNUserNotificationCenter, permission asked once per process; where that
// center refuses (no permission, or an error such as a bundle it does not accept), through
// NSUserNotificationCenter, which has no such requirement.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "dialog.h"
#include "macos_runtime.h"

namespace dth {

class MacosNotifier : public Notifier {
 public:
  // The runtime is loaded for the first notification; `limit` bounds each notify, the wait
  // for the permission and for the post's completion together.
  explicit MacosNotifier(ObjcLoader load, std::chrono::milliseconds limit = kNotifyTimeLimit)
      : load_(std::move(load)), limit_(limit) {}

  // The program's title as the heading, `summary` below it and `body` as the text. Returns
  // once the post's completion has run or the limit has passed; failures are swallowed.
  void notify(std::string_view summary, std::string_view body) override;

 private:
  bool postByApp(const ObjcRuntime& rt, std::string_view summary, std::string_view body,
                 std::chrono::steady_clock::time_point deadline);
  void postOlderWay(const ObjcRuntime& rt, std::string_view summary, std::string_view body);
  ObjcId delegate(const ObjcRuntime& rt);

  ObjcLoader load_;
  std::chrono::milliseconds limit_;
  std::optional<Result<ObjcRuntime>> rt_;
  bool asked_ = false;
  ObjcId delegate_ = nullptr;
  unsigned long count_ = 0;
};

}  // namespace dth
