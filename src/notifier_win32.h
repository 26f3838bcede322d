// The Windows notification after a shell start: a balloon from a notification-area icon,
// which Windows 10 and 11 show as a toast.
#pragma once

#include <chrono>
#include <string_view>

#include "dialog.h"

namespace dth {

// How long the icon may stay once its balloon shows: the balloon goes when the icon does.
inline constexpr std::chrono::milliseconds kBalloonTimeLimit{10000};

class WindowsNotifier : public Notifier {
 public:
  // Adds the program's icon to the notification area with `summary` and `body` in its
  // balloon, waits until the balloon is shown and gone (kNotifyTimeLimit for it to show,
  // kBalloonTimeLimit in all), then removes the icon. Without a notification area nothing
  // is shown and it returns at once.
  void notify(std::string_view summary, std::string_view body) override;
};

}  // namespace dth
