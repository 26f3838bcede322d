/*
 * Carries text, paths and error codes between the UTF-8 used by callers and the wide-character
 * Windows calls. widen and narrow do the conversion for the other functions here. Calls that fill
 * a buffer are repeated with a larger one until the result fits, since the value may change
 * between two calls. The winError functions join the system's text for a code with the nearest
 * errno, and need the code as it was straight after the failed call.
 */
#include "base/winutil.h"

#include <windows.h>

#include <cctype>
#include <cerrno>

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"

namespace dth {

std::wstring widen(std::string_view utf8) {
  // The system call treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures. As the length is passed explicitly, the count includes no
  // terminating null, and the string gets exactly the converted units.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr,
                                0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::string environmentVariable(std::string_view name) {
  const std::wstring wide = widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD n =
        ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // A variable that is set but empty also gives 0, so callers cannot tell it from an unset one.
    if (n == 0) return "";
    // Too small: n is the size needed, the terminating null included.
    if (n < value.size()) return narrow(std::wstring_view(value.data(), n));
    // For a value of 300 units the first call returns 301; the second then returns 300, which is
    // below the new size and ends the loop.
    value.resize(n);
  }
}

Result<std::string> workingDir() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) return failure(winError("getwd", ::GetLastError()));
    // On success n leaves out the terminating null, so it is always below the buffer size; an n
    // that is not below it means nothing usable was written.
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(n);  // too small: n is the size needed
  }
}

std::wstring systemPath(std::string_view path) {
  if (path.starts_with("\\\\?\\")) return widen(path);
  auto absolute = absolutePath(path);
  // Without an absolute form the path goes on as given, and the system call that uses it reports
  // the error.
  if (!absolute) return widen(path);
  const std::string& p = *absolute;
  // A network path needs its own prefix in place of its two leading backslashes: \\host\share
  // becomes \\?\UNC\host\share.
  if (p.starts_with("\\\\")) return widen(concat("\\\\?\\UNC\\", std::string_view(p).substr(2)));
  if (p.size() >= 3 && p[1] == ':') return widen(concat("\\\\?\\", p));
  return widen(p);
}

std::string winErrorText(unsigned long code) {
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buf`, hence the
  // cast; it must be released with LocalFree, after narrow has copied it. IGNORE_INSERTS leaves
  // placeholders such as %1 alone, as no arguments are passed.
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buf), 0,
      nullptr);
  if (n == 0) {
    // No English text installed: the user's language, else the bare number.
    n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  }
  std::string text;
  if (n != 0) text = narrow(std::wstring_view(buf, n));
  if (buf != nullptr) ::LocalFree(buf);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

namespace {

// Several codes share one errno, so a file locked by another process looks the same as a denied
// one (EACCES). Codes not listed become EIO.
int nearestErrno(unsigned long code) {
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace

Error winError(std::string_view op, std::string_view path, unsigned long code) {
  std::string m(op);
  m += ' ';
  m += displayPath(path);
  // displayPath quotes the path if needed, so a name with a line break cannot split the message.
  m += ": ";
  m += winErrorText(code);
  return Error(std::move(m)).withErrnum(nearestErrno(code));
}

Error winError(std::string_view op, unsigned long code) {
  return Error(std::string(op) + ": " + winErrorText(code)).withErrnum(nearestErrno(code));
}

}  // namespace dth
