#include "base/mo_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dth {
namespace {

// A catalogue as msgfmt lays it out: header, the two tables, then the strings, each with
// its NUL; words in the byte order asked for.
std::vector<unsigned char> catalogue(
    const std::vector<std::pair<std::string, std::string>>& entries, bool bigEndian = false) {
  const auto n = static_cast<std::uint32_t>(entries.size());
  std::vector<std::uint32_t> words = {0x950412de, 0, n, 28, 28 + 8 * n, 0, 28 + 16 * n};
  std::string strings;
  std::uint32_t at = 28 + 16 * n;
  std::vector<std::uint32_t> originals, translations;
  for (const auto& [original, translation] : entries) {
    originals.insert(originals.end(), {static_cast<std::uint32_t>(original.size()), at});
    at += static_cast<std::uint32_t>(original.size() + 1);
    strings += original + '\0';
  }
  for (const auto& [original, translation] : entries) {
    translations.insert(translations.end(), {static_cast<std::uint32_t>(translation.size()), at});
    at += static_cast<std::uint32_t>(translation.size() + 1);
    strings += translation + '\0';
  }
  words.insert(words.end(), originals.begin(), originals.end());
  words.insert(words.end(), translations.begin(), translations.end());
  std::vector<unsigned char> bytes;
  for (std::uint32_t w : words) {
    for (int k = 0; k < 4; ++k) {
      const int shift = bigEndian ? 24 - 8 * k : 8 * k;
      bytes.push_back(static_cast<unsigned char>(w >> shift));
    }
  }
  bytes.insert(bytes.end(), strings.begin(), strings.end());
  return bytes;
}

const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"", "Language: de\n"}, {"Details", "Details"}, {"Folder", "Ordner"}, {"Name", ""}};

TEST(MoFileTest, FindsTranslationsInEitherByteOrder) {
  for (bool bigEndian : {false, true}) {
    const std::vector<unsigned char> bytes = catalogue(kEntries, bigEndian);
    Result<MoFile> mo = MoFile::parse(bytes);
    ASSERT_TRUE(mo) << mo.error().message();
    EXPECT_EQ(mo->size(), 4u);
    EXPECT_EQ(mo->find("Folder"), "Ordner");
    EXPECT_EQ(mo->find("Details"), "Details");
    EXPECT_EQ(mo->find("Name"), std::nullopt);  // an empty translation is none
    EXPECT_EQ(mo->find("Fold"), std::nullopt);
    EXPECT_EQ(mo->find("Zzz"), std::nullopt);
    EXPECT_EQ(mo->translation(0), "Language: de\n");
  }
}

TEST(MoFileTest, RefusesWhatIsNotAWholeCatalogue) {
  const std::vector<unsigned char> good = catalogue(kEntries);
  auto changed = [&](std::size_t at, std::uint32_t word) {
    std::vector<unsigned char> bytes = good;
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<unsigned char>(word >> (8 * k));
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"shorter than its header", std::vector<unsigned char>(good.begin(), good.begin() + 27)},
      {"bad magic number", changed(0, 0x12345678)},
      {"revision", changed(4, 0x00010000)},
      {"table lies outside", changed(12, 1u << 30)},
      {"table lies outside", changed(8, 1u << 28)},
      {"entry 1 lies outside", changed(28 + 8 + 4, static_cast<std::uint32_t>(good.size()))},
      {"entry 2 lies outside", changed(28 + 16, 1000)},
      {"not in order", catalogue({{"", "h"}, {"b", "x"}, {"a", "y"}})},
      // The last string without its NUL.
      {"entry 3 lies outside", std::vector<unsigned char>(good.begin(), good.end() - 1)},
  };
  for (const auto& c : cases) {
    Result<MoFile> mo = MoFile::parse(c.bytes);
    ASSERT_FALSE(mo) << c.what;
    EXPECT_NE(mo.error().message().find(c.what), std::string::npos) << mo.error().message();
  }
}

}  // namespace
}  // namespace dth
