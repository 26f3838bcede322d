#include "registrar_win32.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <optional>

#include "app.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/winutil.h"

namespace dth {

namespace {

const std::wstring kClasses = L"Software\\Classes\\";
const std::wstring kSchemeKey = widen(kScheme);
const std::wstring kExtensionKey = widen(kPackageExtension);
const std::wstring kCommand = L"\\shell\\open\\command";
const std::wstring kAppKey = widen(kRegistryKey);
const std::wstring kCapabilities = kAppKey + L"\\Capabilities";
// What --register found, so --unregister can give it back: the values it replaced (with
// their types), the values it added, the keys it created.
const std::wstring kReplaced = kAppKey + L"\\Registration\\Replaced";
const std::wstring kAdded = kAppKey + L"\\Registration\\Added";
const std::wstring kCreated = kAppKey + L"\\Registration\\Created";
// Every copy that registered since the record began, by its path: --unregister from any of
// them removes what each wrote (a copy's Applications entry is named after its file).
const std::wstring kCopies = kAppKey + L"\\Registration\\Copies";
const std::wstring kRegisteredApps = L"Software\\RegisteredApplications";
const std::wstring kAppName = widen(kTitle);

std::wstring fileProgID() { return widen(kLumamapProgID); }
std::wstring linkProgID() { return widen(kLumatuneProgID); }

std::string shownKey(HKEY root, const std::wstring& sub) {
  return concat(root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\",
                narrow(sub));
}

// A registry value as stored: its type and its bytes.
struct Raw {
  DWORD type = REG_NONE;
  std::string bytes;
};

std::wstring textOf(const Raw& raw) {
  if (raw.type != REG_SZ && raw.type != REG_EXPAND_SZ) return {};
  std::wstring w(raw.bytes.size() / sizeof(wchar_t), L'\0');
  raw.bytes.copy(reinterpret_cast<char*>(w.data()), w.size() * sizeof(wchar_t));
  w.resize(wcsnlen(w.c_str(), w.size()));
  return w;
}

Raw textValue(const std::wstring& text) {
  Raw raw{REG_SZ, {}};
  raw.bytes.assign(reinterpret_cast<const char*>(text.c_str()),
                   (text.size() + 1) * sizeof(wchar_t));
  return raw;
}

bool keyExists(HKEY root, const std::wstring& sub) {
  HKEY key;
  if (::RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// The value as stored; nothing when it or its key is absent or unreadable.
std::optional<Raw> readRaw(HKEY root, const std::wstring& sub, const std::wstring& name) {
  HKEY key;
  if (::RegOpenKeyExW(root, sub.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  Raw raw;
  DWORD size = 0;
  LSTATUS rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &raw.type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    raw.bytes.resize(size);
    rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &raw.type,
                            reinterpret_cast<BYTE*>(raw.bytes.data()), &size);
    raw.bytes.resize(size);
  }
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return raw;
}

std::optional<std::wstring> readText(HKEY root, const std::wstring& sub, const std::wstring& name) {
  auto raw = readRaw(root, sub, name);
  if (!raw || (raw->type != REG_SZ && raw->type != REG_EXPAND_SZ)) return std::nullopt;
  return textOf(*raw);
}

Status writeRaw(const std::wstring& sub, const std::wstring& name, const Raw& raw) {
  HKEY key;
  LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                 nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS)
    return failure(winError("create registry key", shownKey(HKEY_CURRENT_USER, sub), rc));
  rc = ::RegSetValueExW(key, name.c_str(), 0, raw.type,
                        reinterpret_cast<const BYTE*>(raw.bytes.data()),
                        static_cast<DWORD>(raw.bytes.size()));
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS)
    return failure(winError("set registry value", shownKey(HKEY_CURRENT_USER, sub), rc));
  return {};
}

// Gone already counts as removed.
Status deleteValue(const std::wstring& sub, const std::wstring& name) {
  HKEY key;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return {};
  if (rc == ERROR_SUCCESS) {
    rc = ::RegDeleteValueW(key, name.c_str());
    ::RegCloseKey(key);
  }
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return {};
  return failure(winError("delete registry value", shownKey(HKEY_CURRENT_USER, sub), rc));
}

Status deleteTree(const std::wstring& sub) {
  LSTATUS rc = ::RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str());
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return {};
  return failure(winError("delete registry key", shownKey(HKEY_CURRENT_USER, sub), rc));
}

// Removes the key when it holds neither values nor subkeys.
Status deleteIfEmpty(const std::wstring& sub) {
  HKEY key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return {};
  DWORD subkeys = 0, values = 0;
  LSTATUS rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                  &values, nullptr, nullptr, nullptr, nullptr);
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS || subkeys != 0 || values != 0) return {};
  return deleteTree(sub);
}

// The names of a key's values; none when it is absent.
std::vector<std::wstring> valueNames(const std::wstring& sub) {
  std::vector<std::wstring> names;
  HKEY key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD len = ARRAYSIZE(name);
    if (::RegEnumValueW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.emplace_back(name, len);
  }
  ::RegCloseKey(key);
  return names;
}

// Whether `command` (or an icon) starts with the program at `executable`.
bool startsProgram(const std::wstring& command, const std::wstring& executable) {
  if (command.size() < 2 || command.front() != L'"') return false;
  std::size_t close = command.find(L'"', 1);
  if (close == std::wstring::npos) return false;
  std::wstring program = command.substr(1, close - 1);
  return ::CompareStringOrdinal(program.c_str(), -1, executable.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Whether `command` is an open command that some copy of this program wrote: a quoted
// program, then this program's marker (or the one earlier versions passed) and "%1", nothing
// else. The path cannot decide it: a copy may sit anywhere under any name (a second download
// is saved as "dovrik-tessark-helper (1).exe"), and a moved or reinstalled program is still
// this program, whose values are never another program's to give back. The marker is an
// option of this program's own, which no other handler passes.
bool isOurCommand(const std::wstring& command) {
  if (command.size() < 3 || command.front() != L'"') return false;
  const std::size_t close = command.find(L'"', 1);
  if (close == std::wstring::npos || close == 1) return false;
  const std::wstring rest = command.substr(close + 1);
  for (const char* marker : {kFromDesktopOption, kLegacyShellStartOption}) {
    if (rest == widen(concat(" ", marker, " \"%1\""))) return true;
  }
  return false;
}

// The values are written in groups. Whose a group is decides whether what is there
// before --register is this program's (left by an earlier --register of any copy, and
// removed by --unregister) or another program's (recorded and given back): a group is this
// program's when its anchor is this program's open command or holds what only this program
// writes there, or when the anchor is absent from a key that only this program writes.
struct Group {
  std::wstring key;  // the anchor: a command, .lumamap's default value, the application name
  std::wstring name;
  std::optional<std::wstring> equals;  // ours when the anchor holds this; else by its command
  bool ourKey = false;
};

struct Value {
  std::wstring key;
  std::wstring name;
  std::wstring data;
  int group;
};

struct Plan {
  std::vector<Group> groups;
  std::vector<Value> values;
};

Plan plan(const std::string& executable) {
  const std::wstring command = widen(openCommand(executable));
  const std::wstring icon = widen(concat("\"", executable, "\",0"));
  const std::wstring scheme = kClasses + kSchemeKey;
  const std::wstring file = kClasses + fileProgID();
  const std::wstring link = kClasses + linkProgID();
  const std::wstring app = kClasses + L"Applications\\" + widen(baseName(executable));
  const std::wstring type = widen(kPackageTypeName);
  const std::wstring url = L"URL:" + widen(kLinkTypeName);
  enum GroupIndex { SchemeGroup, FileGroup, LinkGroup, TypeGroup, AppGroup, CapabilitiesGroup };
  return {
      {
          {scheme + kCommand, L"", std::nullopt, false},
          {file + kCommand, L"", std::nullopt, true},
          {link + kCommand, L"", std::nullopt, true},
          {kClasses + kExtensionKey, L"", fileProgID(), false},
          {app + kCommand, L"", std::nullopt, false},
          {kCapabilities, L"ApplicationName", kAppName, true},
      },
      {
          {scheme, L"", url, SchemeGroup},
          {scheme, L"URL Protocol", L"", SchemeGroup},
          {scheme + L"\\DefaultIcon", L"", icon, SchemeGroup},
          {scheme + kCommand, L"", command, SchemeGroup},
          {file, L"", type, FileGroup},
          {file, L"FriendlyTypeName", type, FileGroup},
          {file + L"\\DefaultIcon", L"", icon, FileGroup},
          {file + kCommand, L"", command, FileGroup},
          {kClasses + kExtensionKey + L"\\OpenWithProgids", fileProgID(), L"", FileGroup},
          {link, L"", url, LinkGroup},
          {link, L"URL Protocol", L"", LinkGroup},
          {link + L"\\DefaultIcon", L"", icon, LinkGroup},
          {link + kCommand, L"", command, LinkGroup},
          {kClasses + kExtensionKey, L"", fileProgID(), TypeGroup},
          {app, L"FriendlyAppName", kAppName, AppGroup},
          {app + L"\\SupportedTypes", kExtensionKey, L"", AppGroup},
          {app + L"\\DefaultIcon", L"", icon, AppGroup},
          {app + kCommand, L"", command, AppGroup},
          {kCapabilities, L"ApplicationName", kAppName, CapabilitiesGroup},
          {kCapabilities, L"ApplicationDescription",
           L"Sends a beatmap to the Lumatune mod of Minecraft", CapabilitiesGroup},
          {kCapabilities, L"ApplicationIcon", icon, CapabilitiesGroup},
          {kCapabilities + L"\\FileAssociations", kExtensionKey, fileProgID(), CapabilitiesGroup},
          {kCapabilities + L"\\URLAssociations", kSchemeKey, linkProgID(), CapabilitiesGroup},
          {kRegisteredApps, kAppName, kCapabilities, CapabilitiesGroup},
      },
  };
}

// The record's name for a value: its key and its name.
std::wstring recordName(const Value& v) { return v.key + L"|" + v.name; }

bool groupIsOurs(const Group& g) {
  auto anchor = readText(HKEY_CURRENT_USER, g.key, g.name);
  if (!anchor) return g.ourKey;
  if (g.equals) return *anchor == *g.equals;
  return isOurCommand(*anchor);
}

// Whether the value holds what this program writes: the same text, an open command of any
// copy (an older registration's marker included), or an icon of one of `copies`.
bool holdsOurs(const Value& v, const std::vector<std::wstring>& copies) {
  auto now = readText(HKEY_CURRENT_USER, v.key, v.name);
  if (!now) return false;
  if (v.key.ends_with(kCommand)) return isOurCommand(*now);
  if (v.data.starts_with(L'"')) {
    return std::ranges::any_of(copies,
                               [&](const std::wstring& c) { return startsProgram(*now, c); });
  }
  return *now == v.data;
}

// The keys of `sub` and its parents that do not exist yet, the deepest last.
std::vector<std::wstring> missingKeys(const std::wstring& sub) {
  std::vector<std::wstring> missing;
  for (std::size_t at = sub.size(); at != std::wstring::npos && at > 0;
       at = sub.rfind(L'\\', at - 1)) {
    std::wstring prefix = sub.substr(0, at);
    if (keyExists(HKEY_CURRENT_USER, prefix)) break;
    missing.insert(missing.begin(), prefix);
  }
  return missing;
}

// Writes the record of what is there before anything of ours is written, so that a
// failure halfway is undone by the same steps as --unregister.
Status recordFound(const Plan& p, const std::wstring& executable) {
  const std::vector<std::wstring> replaced = valueNames(kReplaced);
  const std::vector<std::wstring> added = valueNames(kAdded);
  auto recorded = [&](const std::wstring& name) {
    return std::ranges::find(replaced, name) != replaced.end() ||
           std::ranges::find(added, name) != added.end();
  };
  std::vector<bool> ours;
  for (const Group& g : p.groups) ours.push_back(groupIsOurs(g));
  std::vector<std::wstring> created = missingKeys(kCreated);
  for (const Value& v : p.values) {
    for (std::wstring& k : missingKeys(v.key)) {
      if (std::ranges::find(created, k) == created.end()) created.push_back(std::move(k));
    }
  }
  for (const std::wstring& k : created) TRY(writeRaw(kCreated, k, textValue(L"")));
  TRY(writeRaw(kCopies, executable, textValue(L"")));
  for (const Value& v : p.values) {
    const std::wstring name = recordName(v);
    // While the group is still this program's, what an earlier run recorded stands, whichever
    // copy made it: the values recorded first are what was there before any copy registered.
    if (ours[v.group] && recorded(name)) continue;
    TRY(deleteValue(kReplaced, name));
    TRY(deleteValue(kAdded, name));
    auto found = readRaw(HKEY_CURRENT_USER, v.key, v.name);
    if (found && !ours[v.group]) {
      TRY(writeRaw(kReplaced, name, *found));
    } else {
      TRY(writeRaw(kAdded, name, textValue(L"")));
    }
  }
  return {};
}

// Puts back what the record says for every value, written by any copy that registered, that
// still holds what this program writes (another program's later change stays), removes the
// keys the copies created once they are empty, then the record. Without a record (a
// registration by an older version) the values of the groups that are this program's go,
// and their keys once empty. The registration is the program's, not a copy's: whichever copy
// holds it now, --unregister from any copy removes it whole, since the record it gives back
// is shared and leaving one copy's values live without it would lose what came before.
Status giveBack(const std::wstring& executable) {
  const std::vector<std::wstring> replaced = valueNames(kReplaced);
  const std::vector<std::wstring> added = valueNames(kAdded);
  const bool haveRecord = !replaced.empty() || !added.empty();
  std::vector<std::wstring> copies = valueNames(kCopies);
  if (std::ranges::find(copies, executable) == copies.end()) copies.push_back(executable);
  std::vector<std::wstring> emptied = valueNames(kCreated);
  std::vector<std::wstring> done;
  for (const std::wstring& copy : copies) {
    const Plan p = plan(narrow(copy));
    std::vector<bool> ours;
    for (const Group& g : p.groups) ours.push_back(groupIsOurs(g));
    for (const Value& v : p.values) {
      const std::wstring name = recordName(v);
      if (std::ranges::find(done, name) != done.end()) continue;
      done.push_back(name);
      if (!holdsOurs(v, copies)) continue;
      if (std::ranges::find(replaced, name) != replaced.end()) {
        if (auto before = readRaw(HKEY_CURRENT_USER, kReplaced, name))
          TRY(writeRaw(v.key, v.name, *before));
      } else if (std::ranges::find(added, name) != added.end() || (!haveRecord && ours[v.group])) {
        TRY(deleteValue(v.key, v.name));
        if (!haveRecord) {
          for (std::wstring k = v.key; k.size() > kClasses.size(); k.resize(k.rfind(L'\\')))
            emptied.push_back(k);
        }
      }
    }
  }
  TRY(deleteTree(kAppKey + L"\\Registration"));
  // Deepest first, so a parent is empty when its turn comes.
  std::ranges::sort(
      emptied, [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
  for (const std::wstring& k : emptied) TRY(deleteIfEmpty(k));
  return {};
}

void announce() { ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

// The command the system runs for `assoc` ("lumatune" or ".lumamap") now, with every
// layer applied: the user's choice, this user's classes, the machine's.
std::optional<std::wstring> effectiveCommand(const std::wstring& assoc) {
  wchar_t buf[2048];
  DWORD len = ARRAYSIZE(buf);
  if (FAILED(::AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, assoc.c_str(), L"open", buf,
                                 &len)))
    return std::nullopt;
  return std::wstring(buf);
}

// The open command registered in one hive: the scheme's own, or the one of the ProgID the
// extension names.
std::optional<std::wstring> hiveCommand(HKEY root, bool extension) {
  if (!extension) return readText(root, kClasses + kSchemeKey + kCommand, L"");
  auto id = readText(root, kClasses + kExtensionKey, L"");
  if (!id || id->empty()) return std::nullopt;
  // The ProgID may live in either hive; the merged view finds it as the shell does.
  if (auto cmd = readText(root, kClasses + *id + kCommand, L"")) return cmd;
  return readText(HKEY_CLASSES_ROOT, *id + kCommand, L"");
}

std::string verdict(bool extension, const std::wstring& executable) {
  auto now = effectiveCommand(extension ? kExtensionKey : kSchemeKey);
  auto user = hiveCommand(HKEY_CURRENT_USER, extension);
  auto machine = hiveCommand(HKEY_LOCAL_MACHINE, extension);
  if (!now) {
    if (user)
      return "nothing (a registration for this user is there, but the system does not use it)";
    return "nothing: not registered (--register claims them for this user)";
  }
  std::string cmd = narrow(*now);
  const bool ours = startsProgram(*now, executable);
  if (user && *user == *now)
    return ours ? "this program, registered for this user"
                : concat(cmd, ", registered for this user");
  if (machine && *machine == *now) {
    std::string who = ours ? "this program" : cmd;
    if (user)
      return concat(who,
                    ", registered for the whole machine, which wins over this user's registration");
    return concat(who, ", registered for the whole machine");
  }
  return concat(ours ? "this program" : cmd, ", the user's choice in the system settings");
}

}  // namespace

std::string openCommand(const std::string& executable) {
  return concat("\"", executable, "\" ", kFromDesktopOption, " \"%1\"");
}

Status WindowsRegistrar::registerHandlers(const std::string& executable) {
  const std::wstring exe = widen(executable);
  const Plan p = plan(executable);
  Status written = recordFound(p, exe);
  for (std::size_t i = 0; written && i < p.values.size(); ++i) {
    written = writeRaw(p.values[i].key, p.values[i].name, textValue(p.values[i].data));
  }
  if (!written) (void)giveBack(exe);
  announce();
  return written;
}

Status WindowsRegistrar::unregisterHandlers(const std::string& executable) {
  Status removed = giveBack(widen(executable));
  announce();
  return removed;
}

std::vector<std::string> WindowsRegistrar::registrationStatus(
    const Result<std::string>& executable) {
  if (!executable)
    return {concat("could not locate the running binary: ", executable.error().message())};
  const std::wstring exe = widen(*executable);
  return {
      concat("lumatune:// links open with: ", verdict(false, exe)),
      concat(".lumamap files open with: ", verdict(true, exe)),
      "--register writes them under HKEY_CURRENT_USER\\Software\\Classes and lists the program in "
      "Default Apps; "
      "--unregister puts back what was there before",
  };
}

}  // namespace dth
