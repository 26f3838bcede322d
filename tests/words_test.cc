/*
 * Follows the player's language from the environment to the texts on screen. localeLanguages()
 * turns variables into an ordered list of wishes, catalogueFor() turns such a list into one
 * catalogue name, and tr() and fill() produce the text. The built-in catalogues are then compared
 * with the pseudo-language "qps", which serves as the full list of texts. The language is state of
 * the whole process, so tests that change it hold a ScopedLanguage while they build their texts.
 */
#include "words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/mo_file.h"
#include "choose.h"
#include "deliver.h"
#include "inbox.h"
#include "player_messages.h"
#include "support/test_support.h"
#include "target.h"

namespace dth {
namespace {

using support::englishWords;
using support::ScopedLanguage;

// LC_ALL beats LC_MESSAGES, which beats LANG. LANGUAGE then replaces the winner with its own list,
// but only when the winner is set and is neither C nor POSIX; C.UTF-8 does not count as C here. An
// empty LANGUAGE is ignored, and so is an empty element: "ja:de::ko" gives three languages.
TEST(WordsTest, LocaleVariablesByGettextsRules) {
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> languages;
  } cases[] = {
      {{"LANG=de_DE.UTF-8"}, {"de_DE.UTF-8"}},
      {{"LANG=fr_FR.UTF-8", "LC_MESSAGES=pl_PL.UTF-8"}, {"pl_PL.UTF-8"}},
      {{"LC_ALL=es_ES.UTF-8", "LC_MESSAGES=pl_PL.UTF-8", "LANG=de_DE"}, {"es_ES.UTF-8"}},
      {{"LANG=fr_FR.UTF-8", "LANGUAGE=ja:de::ko"}, {"ja", "de", "ko"}},
      {{"LANG=fr_FR.UTF-8", "LANGUAGE="}, {"fr_FR.UTF-8"}},
      // Under the C locale LANGUAGE is not read.
      {{"LC_ALL=C", "LANGUAGE=de", "LANG=de_DE.UTF-8"}, {}},
      {{"LANG=C.UTF-8", "LANGUAGE=de"}, {"de"}},
      {{"LANG=C.UTF-8"}, {"C.UTF-8"}},
      {{"LANG=POSIX"}, {}},
      {{"LANGUAGE=de"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localeLanguages(c.env), c.languages) << ::testing::PrintToString(c.env);
  }
}

// An empty catalogue name means English, whether English was asked for or nothing matched. The
// wishes are tried in order: {"xx_YY", "fr"} moves on to French, but {"en_US.UTF-8", "de"} stops
// at English and never reaches German.
TEST(WordsTest, RegionThenLanguageThenEnglish) {
  const struct {
    std::vector<std::string> preferred;
    std::string catalogue;
  } cases[] = {
      {{"de_DE.UTF-8"}, "de"},
      {{"de_AT@euro"}, "de"},
      {{"DE_de"}, "de"},
      {{"ja_JP.eucJP"}, "ja"},
      {{"pt_BR.UTF-8"}, "pt_BR"},
      {{"pt-BR"}, "pt_BR"},
      {{"pt_PT.UTF-8"}, "pt_BR"},  // no "pt" catalogue: the one Portuguese there is
      {{"pt"}, "pt_BR"},
      {{"es-419"}, "es"},
      {{"ko-KR"}, "ko"},
      {{"zh_CN.UTF-8"}, "zh_CN"},
      {{"zh-Hans-CN"}, "zh_CN"},
      {{"zh-Hans"}, "zh_CN"},
      {{"zh_SG"}, "zh_CN"},
      {{"zh"}, "zh_CN"},
      // Traditional Chinese readers are not handed Simplified.
      {{"zh_TW.UTF-8"}, ""},
      {{"zh-Hant-TW"}, ""},
      {{"zh_HK"}, ""},
      {{"zh_TW", "ja"}, "ja"},
      // English ends the search; what cannot be read is passed over.
      {{"en_US.UTF-8", "de"}, ""},
      {{"xx_YY", "fr"}, "fr"},
      {{"1234", "-de", "d", "de_DE!", "it"}, "it"},
      {{"sr@latin"}, ""},
      {{"C.UTF-8"}, ""},
      {{""}, ""},
      {{}, ""},
      {{"qps-ploc"}, "qps"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(catalogueFor(c.preferred), c.catalogue) << ::testing::PrintToString(c.preferred);
  }
}

TEST(WordsTest, FillReplacesNamedPlaceholdersOnce) {
  // The text is filled in one pass: the value "{what}" put in for {game} is not itself replaced. A
  // name given by a player can therefore hold braces.
  EXPECT_EQ(fill("{what} added to {game}", {{"what", "Beatmap 7"}, {"game", "{what}"}}),
            "Beatmap 7 added to {what}");
  // A placeholder without a value, or without its closing brace, stays as written.
  EXPECT_EQ(fill("{unknown} and {what", {{"what", "x"}}), "{unknown} and {what");
  EXPECT_EQ(fill("", {}), "");
}

// The catalogue's entries but its header, original to translation.
std::map<std::string, std::string> entries(const BuiltInCatalogue& c) {
  Result<MoFile> mo = MoFile::parse(c.bytes);
  // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed parse
  // the loop does not run and the map stays empty.
  EXPECT_TRUE(mo) << c.language << ": " << mo.error().message();
  std::map<std::string, std::string> out;
  for (std::uint32_t k = 0; mo && k < mo->size(); ++k) {
    // In a .mo file the header is the translation of the empty text.
    if (!mo->original(k).empty()) out[std::string(mo->original(k))] = mo->translation(k);
  }
  return out;
}

// A multiset, so that order is free but number is not: a translation may move {game} to the front,
// yet using it once where the original has it twice is a mismatch.
std::multiset<std::string> placeholders(const std::string& text) {
  static const std::regex placeholder(R"(\{[a-z]+\})");
  std::multiset<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

// The pseudo-language is made from the whole template, so every shipped language has all of
// its texts, each with the same placeholders.
TEST(WordsTest, EveryShippedCatalogueIsCompleteWithItsPlaceholders) {
  std::vector<std::string> builtIn;
  std::map<std::string, std::string> pseudo;
  for (const BuiltInCatalogue& c : builtInCatalogues()) {
    // Found in a pass of its own, because the comparison below needs it from the first catalogue
    // on.
    if (std::string_view(c.language) == "qps") pseudo = entries(c);
  }
  // With an empty template the loops below would compare nothing and report no missing text.
  ASSERT_GT(pseudo.size(), 50u);
  for (const BuiltInCatalogue& c : builtInCatalogues()) {
    builtIn.push_back(c.language);
    const std::map<std::string, std::string> translated = entries(c);
    for (const auto& [original, unused] : pseudo) {
      auto found = translated.find(original);
      if (found == translated.end()) {
        // Recorded without stopping, so one run lists all missing texts of all languages.
        ADD_FAILURE() << c.language << " has no translation of \"" << original << "\"";
      } else {
        EXPECT_EQ(placeholders(found->second), placeholders(original))
            << c.language << ": \"" << original << "\" -> \"" << found->second << "\"";
      }
    }
    // No text is missing, by the loop above, so equal sizes also mean that none is left over.
    EXPECT_EQ(translated.size(), pseudo.size()) << c.language << " has texts nobody shows";
  }
  std::vector<std::string> shipped = support::shippedLanguages();
  // The pseudo-language is not in LINGUAS and has to come last in the table, as the comparison
  // includes the order.
  shipped.push_back("qps");
  EXPECT_EQ(builtIn, shipped);
}

TEST(WordsTest, AnUnknownLanguageIsEnglish) {
  ScopedLanguage language("xx");
  EXPECT_FALSE(language.ok());
  EXPECT_EQ(playerLanguage(), "");
  EXPECT_EQ(tr("Details"), "Details");
}

// Every text a window or a notification shows goes through the catalogue: in the
// pseudo-language none has an English word left beyond the names it is given.
TEST(WordsTest, EveryWindowTextIsLookedUp) {
  ScopedLanguage language("qps");
  // Without the pseudo-language the texts below would stay English and nearly all be reported.
  ASSERT_TRUE(language.ok());
  const std::vector<std::string> names = {"Dovrik Tessark Helper", "Survival",     "Prism Launcher",
                                          "lumatune://install/42", "song.lumamap", "song"};
  std::vector<std::string> texts;
  // The write error is repeated with five errno values, so that a text chosen by the cause is
  // covered as well.
  for (const Error& e :
       {Error(kErrNotLink), Error(kErrNotPackage), Error(kErrFileGone), Error(kErrNoInstance),
        Error(kErrInboxWrite).withErrnum(ENOSPC), Error(kErrInboxWrite).withErrnum(EROFS),
        Error(kErrInboxWrite).withErrnum(EACCES), Error(kErrInboxWrite).withErrnum(ENOENT),
        Error(kErrInboxWrite).withErrnum(EIO)}) {
    for (std::string_view target : {"", "lumatune://install/42", "/d/song.lumamap"}) {
      const PlayerMessage m = playerMessage(e, target);
      texts.insert(texts.end(), {m.title, m.text});
    }
  }
  const Target set = parseArgument("lumatune://install/42").value();
  const Target file = parseArgument("/d/song.lumamap").value();
  const Instance game{"Survival", "Prism Launcher", "/p/Survival", false, "Prism Launcher"};
  for (const Target& t : {set, file}) {
    // The platform is an argument, so the notices of all three are checked on whichever system
    // runs the test.
    for (std::string_view platform : {"linux", "windows", "darwin"}) {
      const DeliveryNotice n = deliveryNotice(t, game, platform);
      texts.insert(texts.end(), {n.summary, n.shortTitle, n.nextStep, n.chooseAgain});
    }
    texts.push_back(chooserPrompt(comingName(t)).prompt);
  }
  texts.push_back(chooserPrompt("").prompt);
  texts.push_back(chooserEntry(game, {"", "/home/x", "/p/Survival"}).launcher);
  for (const std::string& text : texts) {
    EXPECT_THAT(englishWords(text, names), ::testing::IsEmpty()) << text;
  }
}

}  // namespace
}  // namespace dth
