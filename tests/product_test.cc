// The files in dist/ say what product.h and the code say: a packager installs them as they
// are, so a name changed in one place and not the other fails here.
#include "product.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// The lines of `text`, each with its line feed.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size() - 1);
    out.push_back(text.substr(from, end + 1 - from));
    from = end + 1;
  }
  return out;
}

// `made` is `source` with translated lines added: its own lines in order, and lines that
// `localized` matches (a key's "Comment[de]=", an element's xml:lang), one per shipped
// language of each that holds `counted`.
void expectTranslated(const std::string& source, const std::string& made,
                      const std::regex& localized, const std::string& counted) {
  std::vector<std::string> kept;
  std::size_t count = 0;
  for (const std::string& line : lines(made)) {
    if (!std::regex_search(line, localized)) {
      kept.push_back(line);
    } else if (line.find(counted) != std::string::npos) {
      ++count;
    }
  }
  EXPECT_EQ(kept, lines(source));
  EXPECT_EQ(count, support::shippedLanguages().size()) << counted << " in\n" << made;
}

std::string built(const std::string& name) {
  const std::filesystem::path build = std::filesystem::path(DTH_INFO_PLIST).parent_path();
  return readFile((build / name).string());
}

// The packages install the entries CMake merges from dist/'s templates and po/, and
// --register writes the same text.
TEST(ProductTest, TheInstalledDesktopEntryIsTheOneRegisterWrites) {
  const std::string exe = "/usr/bin/" + std::string(kProgramName);
  const std::pair<std::string, Result<std::string>> entries[] = {
      {std::string(kProgramName) + ".desktop.in", desktopEntry(exe)},
      {std::string(kProgramName) + "-choose.desktop.in", chooseDesktopEntry(exe)}};
  for (const auto& [name, written] : entries) {
    ASSERT_TRUE(written) << written.error().message();
    const std::string installed = built("dist/" + name);
    expectTranslated(dist(name), installed, std::regex("^(Name|GenericName|Comment)\\["),
                     "Comment[");
    EXPECT_EQ(replaced(replaced(installed, "@DTH_TRYEXEC@", exe), "@DTH_EXEC@", exe), *written);
  }
  EXPECT_EQ(std::string(kDesktopFileId), concat(kProgramName, ".desktop"));
  EXPECT_EQ(std::string(kChooseDesktopFileId), concat(kProgramName, "-choose.desktop"));
}

// A path that spells a placeholder is written as it is.
TEST(ProductTest, TheDesktopEntryKeepsAPathThatSpellsAPlaceholder) {
  const std::string exe = "/opt/@DTH_EXEC@/@DTH_TRYEXEC@x";
  const auto written = desktopEntry(exe);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_NE(written->find("TryExec=" + exe + "\n"), std::string::npos) << *written;
  EXPECT_NE(written->find("\nExec=" + exe + " --from-desktop %u\n"), std::string::npos) << *written;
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
  expectTranslated(made, kMimePackageText, std::regex(" xml:lang="), "<comment xml:lang=");
  EXPECT_EQ(built(std::string(kProgramName) + ".xml"), kMimePackageText);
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
