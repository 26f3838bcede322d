// Desktop notifications on Linux: one org.freedesktop.Notifications.Notify call on the
// session bus, made by gdbus, bounded in time.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog.h"

namespace dth {

// `text` as a GVariant string literal: gdbus reads every argument in that syntax, and an
// unquoted one would lose its quotes and backslashes.
std::string variantString(std::string_view text);

// `text` for a notification body, which servers may read as markup: &, < and > escaped.
std::string bodyText(std::string_view text);

// gdbus's arguments for one Notify call, after the program name; gdbus gives up after
// `limit`, rounded up to whole seconds.
std::vector<std::string> notifyArgs(std::string_view summary, std::string_view body,
                                    std::chrono::milliseconds limit = kNotifyTimeLimit);

// The session bus the call would go to: DBUS_SESSION_BUS_ADDRESS, the session's own
// choice, else the bus socket in XDG_RUNTIME_DIR when that folder is private to this user
// (privateRuntimeFolder) and the socket exists; nothing otherwise, so no bus is ever
// started for it.
std::optional<std::string> sessionBus(const std::vector<std::string>& environment);

class XdgNotifier : public Notifier {
 public:
  // `environment` locates the session bus and gdbus (PATH), and is what gdbus runs with;
  // a call still running after `limit` is ended.
  explicit XdgNotifier(std::vector<std::string> environment,
                       std::chrono::milliseconds limit = kNotifyTimeLimit)
      : env_(std::move(environment)), limit_(limit) {}

  // Skips without a session bus or without gdbus; any failure of the call is swallowed.
  void notify(std::string_view summary, std::string_view body) override;

 private:
  std::vector<std::string> env_;
  std::chrono::milliseconds limit_;
};

}  // namespace dth
