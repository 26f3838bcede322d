/*
 * Builds errors out of parts: wrapping copies the inner error and edits only the message, so its
 * sentinel, error number and child status carry over, while platform errors join an operation, an
 * optional path and the reason, and keep the number.
 */
#include "base/error.h"

#include <cctype>
#include <cstring>

#include "base/quote.h"

namespace dth {

const Sentinel kErrCancelled{"cancelled"};
const Sentinel kErrNotPackage{"not a Lumatune beatmap package"};

Error Error::wrap(const Error& inner, std::string_view rest) {
  Error e(inner);
  e.message_ += rest;
  return e;
}

Error Error::wrapAfter(std::string_view prefix, const Error& inner) {
  Error e(inner);
  e.message_.insert(0, prefix);
  return e;
}

std::string errnoText(int errnum) {
  std::string text = std::strerror(errnum);
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error sysError(std::string_view op, std::string_view path, int errnum) {
  std::string m(op);
  m += ' ';
  m += displayPath(path);
  m += ": ";
  m += errnoText(errnum);
  return Error(std::move(m)).withErrnum(errnum);
}

Error sysError(std::string_view op, int errnum) {
  return Error(std::string(op) + ": " + errnoText(errnum)).withErrnum(errnum);
}

}  // namespace dth
