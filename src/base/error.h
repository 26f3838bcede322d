// Error values: a message plus the facts behind it, so callers decide on facts, never on
// text: the sentinel it wraps, the platform's error number, a child's exit status or signal.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dth {

// A sentinel is recognised by identity (its address), never by its text.
struct Sentinel {
  std::string_view text;
};

extern const Sentinel kErrCancelled;  // "cancelled"
// "not a Lumatune beatmap package". Here rather than with the package import because the
// bounded copy (atomic_file) raises it when a file grows past its limit.
extern const Sentinel kErrNotPackage;

// How a child process ended, when it did not end well.
struct ChildEnd {
  int exitStatus = 0;  // the status it exited with, when it exited
  int signal = 0;      // the signal that ended it, or 0
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  // The sentinel itself.
  Error(const Sentinel& s) : message_(s.text), sentinel_(&s) {}  // NOLINT: implicit on purpose

  const std::string& message() const { return message_; }
  // True when this error is the sentinel or wraps it at any depth.
  bool is(const Sentinel& s) const { return sentinel_ == &s; }
  // The platform's error number (errno on POSIX systems) behind this error, or 0.
  int errnum() const { return errnum_; }
  // How the child ended, when this error stands for a child that failed.
  const std::optional<ChildEnd>& child() const { return child_; }

  // The same error carrying a fact; the message stays as it is.
  Error withErrnum(int e) && {
    errnum_ = e;
    return std::move(*this);
  }
  Error withChild(ChildEnd c) && {
    child_ = c;
    return std::move(*this);
  }

  // The inner message first, then `rest`; the result counts as whatever the inner error
  // counts as and keeps its facts.
  static Error wrap(const Error& inner, std::string_view rest);
  // `prefix`, then the inner message; kept alike.
  static Error wrapAfter(std::string_view prefix, const Error& inner);

 private:
  std::string message_;
  const Sentinel* sentinel_ = nullptr;
  int errnum_ = 0;
  std::optional<ChildEnd> child_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> failure(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> failure(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> failure(const Sentinel& s) {
  return std::unexpected<Error>(Error(s));
}

// Platform errors in the house form: "op path: reason", the reason in lower case; the
// number is kept (errnum()).
Error sysError(std::string_view op, std::string_view path, int errnum);
Error sysError(std::string_view op, int errnum);
// strerror's text with its first letter lower-cased.
std::string errnoText(int errnum);

}  // namespace dth

#define DTH_CAT2(a, b) a##b
#define DTH_CAT(a, b) DTH_CAT2(a, b)

// Early return of the error of a Result/Status expression.
#define TRY(expr)                                                         \
  do {                                                                    \
    if (auto dth_try_r = (expr); !dth_try_r)                              \
      return std::unexpected<::dth::Error>(std::move(dth_try_r).error()); \
  } while (0)

// `TRY_ASSIGN(auto x, expr);` declares x from the value of expr, or returns its error.
#define TRY_ASSIGN(lhs, expr) TRY_ASSIGN_IMPL(DTH_CAT(dth_try_v_, __LINE__), lhs, expr)
#define TRY_ASSIGN_IMPL(tmp, lhs, expr)                                   \
  auto tmp = (expr);                                                      \
  if (!tmp) return std::unexpected<::dth::Error>(std::move(tmp).error()); \
  lhs = std::move(*tmp)
