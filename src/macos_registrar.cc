/*
 * Makes the app bundle around an executable known to LaunchServices by running its tool, and sets
 * or reads the default app for the scheme and the package type through a table of C functions.
 * Registering goes from bundlePath to the tool to the two defaults, and a failure leaves the
 * earlier steps in force. The status and default queries change nothing. The table is loaded
 * afresh into a local for each action that needs it, and that local must outlive the CfText
 * objects that refer to it.
 */
#include "macos_registrar.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "product.h"

namespace dth {

namespace {

Result<std::string> readPropertyList(const std::string& path) {
  TRY_ASSIGN(Fd fd, openRead(path));
  return readAll(fd.get(), path);
}

// A CFString, released when it goes: made from UTF-8 text, or one a Copy function returned.
class CfText {
 public:
  CfText(const LaunchServicesApi& ls, const char* text)
      : ls_(ls), s_(ls.createString(nullptr, text, kCfUtf8)) {}
  // Takes over the caller's reference, so it must be given only strings the caller has to release;
  // one merely borrowed would be released once too often.
  CfText(const LaunchServicesApi& ls, CfString copied) : ls_(ls), s_(copied) {}
  // A copy would release the same string a second time.
  CfText(const CfText&) = delete;
  CfText& operator=(const CfText&) = delete;
  ~CfText() {
    // CFRelease does not accept null, and a Copy function returns null when nothing handles the
    // scheme or type.
    if (s_ != nullptr) ls_.release(s_);
  }
  CfString get() const { return s_; }
  // Its UTF-8 text; "" when it has none that fits.
  std::string text() const {
    // The terminating NUL counts, so at most 1023 bytes of text fit.
    char buf[1024];
    if (s_ == nullptr || ls_.getText(s_, buf, sizeof buf, kCfUtf8) == 0) return "";
    return buf;
  }

 private:
  const LaunchServicesApi& ls_;
  CfString s_;
};

// LaunchServices keeps identifiers as they were declared or in lower case; they compare
// without regard to case.
bool sameIdentifier(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    // Folds ASCII letters only, whatever the locale: "com.Example.App" equals "com.example.app".
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

std::string handlerVerdict(const LaunchServicesApi& ls, CfString copied) {
  CfText handler(ls, copied);
  if (handler.get() == nullptr) return "none";
  std::string id = handler.text();
  if (sameIdentifier(id, kBundleId)) return "this app";
  return "another app: " + id;
}

// Searches the raw bytes instead of parsing the list, so either word counts wherever it stands in
// the file.
std::string propertyListVerdict(const std::string& text) {
  const bool type = text.find("lumamap") != std::string::npos;
  const bool scheme = text.find("lumatune") != std::string::npos;
  if (type && scheme) return "Info.plist: declares the .lumamap file type and lumatune:// links";
  if (!type && !scheme) {
    return "Info.plist: does NOT declare the .lumamap file type or lumatune:// links";
  }
  // Exactly one is missing here: when the type was found, it is the links that are reported.
  return concat("Info.plist: does NOT declare ",
                type ? "lumatune:// links" : "the .lumamap file type");
}

}  // namespace

Result<std::string> bundlePath(const std::string& executable) {
  const std::string exeDir = parentPath(executable);
  std::string dir = exeDir;
  // For /Applications/Foo.app/Contents/MacOS/helper the passes look at MacOS, Contents and then
  // Foo.app, which is returned. The bundle may have been renamed, as only the ending counts.
  for (int k = 0; k < 4; ++k) {
    if (dir == "/" || dir == ".") break;
    if (baseName(dir).ends_with(".app")) return dir;
    dir = parentPath(dir);
  }
  std::string beside = joinPath(exeDir, kBundleName);
  // Unlike a folder found in the path's text, this one is a guess and must exist as a directory.
  if (auto st = statPath(beside); st && st->type == EntryType::Directory) return beside;
  return failure(concat("run --register from inside ", kBundleName,
                        " (the app bundle carries the file type and the URL scheme)"));
}

Status MacosRegistrar::runTool(const char* flag, const std::string& bundle) {
  // Both output streams are captured together, so whatever the tool complains about ends up in the
  // error. On success the output is dropped.
  Outcome out = runCommand({tool_, {flag, bundle}, Capture::Combined, std::nullopt, std::nullopt});
  if (out.status) return {};
  return failure(concat("lsregister: ", out.status.error().message(), ": ", trimSpace(out.output)));
}

Status MacosRegistrar::registerHandlers(const std::string& executable) {
  TRY_ASSIGN(std::string bundle, bundlePath(executable));
  // Comes before the defaults are set, since LaunchServices has to know the bundle before its
  // identifier can stand for an app.
  TRY(runTool("-f", bundle));
  // Registering only adds one more app that claims the scheme; LaunchServices would pick
  // one of them, and macOS has no setting where a user chooses.
  TRY_ASSIGN(LaunchServicesApi ls, load_());
  // The temporary string lives until its CfText is built, which is long enough because
  // CoreFoundation copies the text.
  CfText id(ls, kBundleId), scheme(ls, std::string(kScheme).c_str()), type(ls, kPackageTypeId);
  if (std::int32_t rc = ls.setSchemeHandler(scheme.get(), id.get()); rc != 0) {
    return failure(concat("LSSetDefaultHandlerForURLScheme ", kScheme, ": error ", rc));
  }
  // The scheme's default is already changed by now and stays so if this call fails.
  if (std::int32_t rc = ls.setTypeHandler(type.get(), kLsRolesAll, id.get()); rc != 0) {
    return failure(
        concat("LSSetDefaultRoleHandlerForContentType ", kPackageTypeId, ": error ", rc));
  }
  return {};
}

Status MacosRegistrar::unregisterHandlers(const std::string& executable) {
  TRY_ASSIGN(std::string bundle, bundlePath(executable));
  return runTool("-u", bundle);
}

Result<DefaultHandler> MacosRegistrar::defaultHandler() {
  TRY_ASSIGN(LaunchServicesApi ls, load_());
  CfText scheme(ls, std::string(kScheme).c_str()), type(ls, kPackageTypeId);
  CfText link(ls, ls.copySchemeHandler(scheme.get()));
  CfText package(ls, ls.copyTypeHandler(type.get(), kLsRolesAll));
  // Counts how many of the two come to this app. Links here and packages nowhere gives 1, which is
  // reported as None; only 2 means ThisApp.
  int here = 0;
  // The link comes first, so when both go to other apps its identifier is the one returned.
  for (const CfText* handler : {&link, &package}) {
    if (handler->get() == nullptr) continue;
    std::string id = handler->text();
    if (!sameIdentifier(id, kBundleId)) return DefaultHandler{DefaultHandler::Kind::OtherApp, id};
    ++here;
  }
  return DefaultHandler{here == 2 ? DefaultHandler::Kind::ThisApp : DefaultHandler::Kind::None, ""};
}

std::vector<std::string> MacosRegistrar::registrationStatus(const Result<std::string>& executable) {
  if (!executable) return {"could not locate the running binary: " + executable.error().message()};
  auto bundle = bundlePath(*executable);
  if (!bundle) {
    return {concat(".lumamap file type and lumatune:// links: not registered (",
                   bundle.error().message(), ")")};
  }
  std::vector<std::string> lines{"app bundle: " + *bundle};
  const std::string plist = joinPath({*bundle, "Contents", "Info.plist"});
  // An unreadable list becomes a line of the report and does not end it, as LaunchServices can
  // still be asked.
  if (Result<std::string> text = readPropertyList(plist); text) {
    lines.push_back(propertyListVerdict(*text));
  } else {
    lines.push_back(concat("Info.plist: unreadable (", text.error().message(), ")"));
  }
  auto ls = load_();
  // The lines gathered so far are still returned, with the reason in place of the two handlers.
  if (!ls) {
    lines.push_back(concat("LaunchServices: not available (", ls.error().message(), ")"));
    return lines;
  }
  CfText scheme(*ls, std::string(kScheme).c_str()), type(*ls, kPackageTypeId);
  lines.push_back("lumatune:// links open with: " +
                  handlerVerdict(*ls, ls->copySchemeHandler(scheme.get())));
  lines.push_back(".lumamap files open with: " +
                  handlerVerdict(*ls, ls->copyTypeHandler(type.get(), kLsRolesAll)));
  return lines;
}

}  // namespace dth
