// The files in dist/ say what product.h and the code say: a packager installs them as they
// are, so a name changed in one place and not the other fails here.
#include "product.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "base/strings.h"
#include "cli.h"
#include "desktop_entry.h"
#include "support/test_support.h"
#include "xdg_registrar.h"

namespace dth {
namespace {

using support::readFile;

std::string dist(const std::string& name) { return readFile(DTH_SOURCE_DIR "/dist/" + name); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The long options a text names ("--instance=dir" names --instance).
std::set<std::string> longOptions(const std::string& text) {
  static const std::regex option("--[a-z][a-z-]*");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

TEST(ProductTest, TheInstalledDesktopEntryIsTheOneRegisterWrites) {
  const std::string exe = "/usr/bin/" + std::string(kProgramName);
  const auto written = desktopEntry(exe);
  ASSERT_TRUE(written) << written.error().message();
  std::string installed = dist(std::string(kProgramName) + ".desktop.in");
  installed = replaced(replaced(installed, "@DTH_TRYEXEC@", exe), "@DTH_EXEC@", exe);
  EXPECT_EQ(installed, *written);
  EXPECT_EQ(std::string(kDesktopFileId), concat(kProgramName, ".desktop"));
  std::string menu = dist(std::string(kProgramName) + "-choose.desktop.in");
  menu = replaced(replaced(menu, "@DTH_TRYEXEC@", exe), "@DTH_EXEC@", exe);
  EXPECT_EQ(menu, chooseDesktopEntry(exe).value());
  EXPECT_EQ(std::string(kChooseDesktopFileId), concat(kProgramName, "-choose.desktop"));
}

// The packages install the MIME package CMake makes from dist/'s template, and --register
// writes the same text; the template spells no name of its own.
TEST(ProductTest, TheInstalledMimePackageIsTheOneRegisterWrites) {
  const std::string source = dist(std::string(kProgramName) + ".xml.in");
  std::string made = source;
  const std::pair<const char*, std::string> names[] = {
      {"@DTH_PACKAGE_MIME_TYPE@", kPackageMimeType},
      {"@DTH_PACKAGE_TYPE_NAME@", kPackageTypeName},
      {"@DTH_PROGRAM_NAME@", kProgramName},
      {"@DTH_PACKAGE_EXTENSION@", std::string(kPackageExtension)},
  };
  for (const auto& [placeholder, name] : names) {
    EXPECT_EQ(source.find(name), std::string::npos) << name << " is spelt in the template";
    made = replaced(made, placeholder, name);
  }
  EXPECT_EQ(made, kMimePackageText);
  const std::filesystem::path build = std::filesystem::path(DTH_INFO_PLIST).parent_path();
  EXPECT_EQ(readFile((build / (std::string(kProgramName) + ".xml")).string()), kMimePackageText);
  const std::string text = kMimePackageText;
  EXPECT_NE(text.find(concat("<comment>", kPackageTypeName, "</comment>")), std::string::npos);
  EXPECT_EQ(std::string(kLinkMimeType), concat("x-scheme-handler/", kScheme));
}

TEST(ProductTest, TheManualPageAndTheCompletionNameTheProductAndItsOptions) {
  // groff wants "\-" for a hyphen that is one.
  const std::string man = replaced(dist(std::string(kProgramName) + ".1"), "\\-", "-");
  EXPECT_TRUE(man.starts_with(concat(".TH DOVRIK-TESSARK-HELPER 1 \"\" \"", kTitleVersion, "\"")))
      << man.substr(0, man.find('\n'));
  for (const std::string& name :
       {std::string(kDesktopFileId), std::string(kLinkMimeType), std::string(kPackageMimeType)}) {
    EXPECT_NE(man.find(name), std::string::npos) << name;
  }

  const std::string completion = dist(std::string(kProgramName) + ".bash");
  EXPECT_NE(completion.find(concat(" ", kProgramName, "\n")), std::string::npos);
  // The extension, matched in any case: "*.[lL][uU]..."
  std::string pattern = "*.";
  for (char c : kPackageExtension.substr(1)) pattern += concat("[", c, char(c - 'a' + 'A'), "]");
  EXPECT_NE(completion.find(pattern), std::string::npos) << pattern;
  const std::set<std::string> documented = longOptions(kUsageText);
  EXPECT_EQ(longOptions(completion), documented);
  EXPECT_EQ(longOptions(man), documented);
}

}  // namespace
}  // namespace dth
