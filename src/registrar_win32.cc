#include "registrar_win32.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <optional>

#include "app.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

namespace {

const std::wstring kClasses = L"Software\\Classes\\";
const std::wstring kSchemeKey = widen(kScheme);
const std::wstring kExtensionKey = widen(kPackageExtension);
const std::wstring kCommand = L"\\shell\\open\\command";

std::wstring progID() { return widen(kLumamapProgID); }

std::string shownKey(HKEY root, const std::wstring& sub) {
  return concat(root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\", narrow(sub));
}

Status setValue(const std::wstring& sub, const wchar_t* name, const std::wstring& value) {
  HKEY key;
  LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                 nullptr);
  if (rc != ERROR_SUCCESS) return failure(winError("create registry key", shownKey(HKEY_CURRENT_USER, sub), rc));
  rc = ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return failure(winError("set registry value", shownKey(HKEY_CURRENT_USER, sub), rc));
  return {};
}

// A text value (the key's default when `name` is empty); nothing when absent or unreadable.
std::optional<std::wstring> readValue(HKEY root, const std::wstring& sub, const wchar_t* name) {
  DWORD size = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (::RegGetValueW(root, sub.c_str(), name, flags, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegGetValueW(root, sub.c_str(), name, flags, nullptr, value.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

// Gone already counts as removed.
Status deleteTree(const std::wstring& sub) {
  LSTATUS rc = ::RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str());
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return {};
  return failure(winError("delete registry key", shownKey(HKEY_CURRENT_USER, sub), rc));
}

Status deleteValue(const std::wstring& sub, const wchar_t* name) {
  HKEY key;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return {};
  if (rc == ERROR_SUCCESS) {
    rc = ::RegDeleteValueW(key, name);
    ::RegCloseKey(key);
  }
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return {};
  return failure(winError("delete registry value", shownKey(HKEY_CURRENT_USER, sub), rc));
}

// Removes the key when it holds neither values nor subkeys.
Status deleteIfEmpty(const std::wstring& sub) {
  HKEY key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  DWORD subkeys = 0, values = 0;
  LSTATUS rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                  nullptr, nullptr, nullptr);
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS || subkeys != 0 || values != 0) return {};
  return deleteTree(sub);
}

// Whether a command starts a program of this name, wherever it lies: an earlier
// registration from another folder is still this program's.
bool startsThisProgram(const std::wstring& command) {
  if (command.size() < 2 || command.front() != L'"') return false;
  std::size_t close = command.find(L'"', 1);
  if (close == std::wstring::npos) return false;
  std::wstring program = command.substr(1, close - 1);
  std::size_t slash = program.find_last_of(L"\\/");
  if (slash != std::wstring::npos) program.erase(0, slash + 1);
  return ::CompareStringOrdinal(program.c_str(), -1, L"dovrik-tessark-helper.exe", -1, TRUE) == CSTR_EQUAL;
}

void announce() { ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

Status removeOurs() {
  TRY(deleteTree(kClasses + progID()));
  if (readValue(HKEY_CURRENT_USER, kClasses + kExtensionKey, nullptr) == progID())
    TRY(deleteValue(kClasses + kExtensionKey, L""));
  TRY(deleteValue(kClasses + kExtensionKey + L"\\OpenWithProgids", progID().c_str()));
  TRY(deleteIfEmpty(kClasses + kExtensionKey + L"\\OpenWithProgids"));
  TRY(deleteIfEmpty(kClasses + kExtensionKey));
  if (auto cmd = readValue(HKEY_CURRENT_USER, kClasses + kSchemeKey + kCommand, nullptr);
      cmd && startsThisProgram(*cmd)) {
    TRY(deleteTree(kClasses + kSchemeKey));
  }
  return {};
}

Status writeOurs(const std::wstring& command) {
  TRY(setValue(kClasses + kSchemeKey, L"", L"URL:Lumatune beatmap link"));
  TRY(setValue(kClasses + kSchemeKey, L"URL Protocol", L""));
  TRY(setValue(kClasses + kSchemeKey + kCommand, L"", command));
  TRY(setValue(kClasses + progID(), L"", L"Lumatune beatmap package"));
  TRY(setValue(kClasses + progID() + kCommand, L"", command));
  TRY(setValue(kClasses + kExtensionKey, L"", progID()));
  TRY(setValue(kClasses + kExtensionKey + L"\\OpenWithProgids", progID().c_str(), L""));
  return {};
}

// The command the system runs for `assoc` ("lumatune" or ".lumamap") now, with every
// layer applied: the user's choice, this user's classes, the machine's.
std::optional<std::wstring> effectiveCommand(const std::wstring& assoc) {
  wchar_t buf[2048];
  DWORD len = ARRAYSIZE(buf);
  if (FAILED(::AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, assoc.c_str(), L"open", buf, &len)))
    return std::nullopt;
  return std::wstring(buf);
}

// The open command registered in one hive: the scheme's own, or the one of the ProgID the
// extension names.
std::optional<std::wstring> hiveCommand(HKEY root, bool extension) {
  if (!extension) return readValue(root, kClasses + kSchemeKey + kCommand, nullptr);
  auto id = readValue(root, kClasses + kExtensionKey, nullptr);
  if (!id || id->empty()) return std::nullopt;
  // The ProgID may live in either hive; the merged view finds it as the shell does.
  if (auto cmd = readValue(root, kClasses + *id + kCommand, nullptr)) return cmd;
  return readValue(HKEY_CLASSES_ROOT, *id + kCommand, nullptr);
}

std::string verdict(bool extension, const std::optional<std::wstring>& mine) {
  auto now = effectiveCommand(extension ? kExtensionKey : kSchemeKey);
  auto user = hiveCommand(HKEY_CURRENT_USER, extension);
  auto machine = hiveCommand(HKEY_LOCAL_MACHINE, extension);
  if (!now) {
    if (user) return "nothing (a registration for this user is there, but the system does not use it)";
    return "nothing: not registered (--register claims them for this user)";
  }
  std::string cmd = narrow(*now);
  const bool ours = mine && ::CompareStringOrdinal(now->c_str(), -1, mine->c_str(), -1, TRUE) == CSTR_EQUAL;
  if (user && *user == *now)
    return ours ? "this program, registered for this user" : concat(cmd, ", registered for this user");
  if (machine && *machine == *now) {
    std::string who = ours ? "this program" : cmd;
    if (user) return concat(who, ", registered for the whole machine, which wins over this user's registration");
    return concat(who, ", registered for the whole machine");
  }
  return concat(ours ? "this program" : cmd, ", the user's choice in the system settings");
}

}  // namespace

std::string openCommand(const std::string& executable) {
  return concat("\"", executable, "\" ", kFromDesktopOption, " \"%1\"");
}

Status WindowsRegistrar::registerHandlers(const std::string& executable) {
  Status written = writeOurs(widen(openCommand(executable)));
  if (!written) {
    (void)removeOurs();
    announce();
    return written;
  }
  announce();
  return {};
}

Status WindowsRegistrar::unregisterHandlers(const std::string&) {
  Status removed = removeOurs();
  announce();
  return removed;
}

std::vector<std::string> WindowsRegistrar::registrationStatus(
    const Result<std::string>& executable) {
  if (!executable) return {concat("could not locate the running binary: ", executable.error().message())};
  std::optional<std::wstring> mine = widen(openCommand(*executable));
  return {
      concat("lumatune:// links open with: ", verdict(false, mine)),
      concat(".lumamap files open with: ", verdict(true, mine)),
      "--register writes them under HKEY_CURRENT_USER\\Software\\Classes; --unregister removes them",
  };
}

}  // namespace dth
