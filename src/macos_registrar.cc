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

}  // namespace

Result<std::string> bundlePath(const std::string& executable) {
  const std::string exeDir = parentPath(executable);
  std::string dir = exeDir;
  for (int k = 0; k < 4; ++k) {
    if (dir == "/" || dir == ".") break;
    if (baseName(dir).ends_with(".app")) return dir;
    dir = parentPath(dir);
  }
  std::string beside = joinPath(exeDir, kBundleName);
  if (auto st = statPath(beside); st && st->type == EntryType::Directory) return beside;
  return failure(concat("run --register from inside ", kBundleName,
                        " (the app bundle carries the file type and the URL scheme)"));
}

Status MacosRegistrar::runTool(const char* flag, const std::string& executable) {
  TRY_ASSIGN(std::string bundle, bundlePath(executable));
  Outcome out = runCommand({tool_, {flag, bundle}, Capture::Combined, std::nullopt, std::nullopt});
  if (out.status) return {};
  return failure(concat("lsregister: ", out.status.error().message(), ": ", trimSpace(out.output)));
}

Status MacosRegistrar::registerHandlers(const std::string& executable) {
  return runTool("-f", executable);
}

Status MacosRegistrar::unregisterHandlers(const std::string& executable) {
  return runTool("-u", executable);
}

std::vector<std::string> MacosRegistrar::registrationStatus(const Result<std::string>& executable) {
  if (!executable) return {"could not locate the running binary: " + executable.error().message()};
  auto bundle = bundlePath(*executable);
  if (!bundle) {
    return {concat(".lumamap file type and lumatune:// links: not registered (",
                   bundle.error().message(), ")")};
  }
  const std::string plist = joinPath({*bundle, "Contents", "Info.plist"});
  Result<std::string> text = readPropertyList(plist);
  if (!text) {
    return {"app bundle: " + *bundle, concat("Info.plist: unreadable (", text.error().message(), ")")};
  }
  auto verdict = [&](std::string_view word) {
    return text->find(word) != std::string::npos ? "declared by the bundle"
                                                 : "NOT declared by the bundle";
  };
  return {"app bundle: " + *bundle, concat(".lumamap file type: ", verdict("lumamap")),
          concat("lumatune:// links: ", verdict("lumatune")),
          "LaunchServices is asked to re-read the bundle by --register (lsregister -f)"};
}

}  // namespace dth
