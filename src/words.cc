/*
 * Puts the program's English texts into the player's language. localeLanguages turns the
 * environment into an ordered list of names, catalogueFor picks the first that English or a
 * built-in catalogue answers, and setPlayerLanguage parses the catalogue into the one shared
 * Chosen that tr reads. While no catalogue is set, and for a text the catalogue lacks, tr gives
 * the English back. The view from playerLanguage points into that shared state, so it must not be
 * kept across a call to setPlayerLanguage.
 */
#include "words.h"

#include <algorithm>
#include <optional>

#include "base/environ.h"
#include "base/mo_file.h"
#include "base/strings.h"
#include "base/unicode.h"

namespace dth {

namespace {

// The two fields change together: both are set, or both are empty while the texts stay English.
struct Chosen {
  std::string language;
  std::optional<MoFile> catalogue;
};

// A function-local static is built on first use, so tr also works when called during another
// file's static initialisation.
Chosen& chosen() {
  static Chosen c;
  return c;
}

// True for empty text, as is isDigits; readTag tests the length before calling either.
bool isAlpha(std::string_view s) {
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

bool isDigits(std::string_view s) { return s.find_first_not_of("0123456789") == s.npos; }

// A locale name or language tag taken apart, in lower case: "zh-Hant-TW" gives zh, hant, tw.
struct Tag {
  std::string language;
  std::string script;
  std::string region;
};

// Gives nullopt for a name that is no language tag: "C" is too short, the empty piece in "de_"
// fits no branch, and "de_DE_AT" has a second region.
std::optional<Tag> readTag(std::string_view name) {
  // gettext's encoding and modifier ("de_DE.UTF-8@euro") say nothing of the words.
  name = name.substr(0, name.find_first_of(".@"));
  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t to = name.find_first_of("_-", from);
    pieces.push_back(name.substr(from, to == name.npos ? name.npos : to - from));
    if (to == name.npos) break;
    from = to + 1;
  }
  const std::string_view language = pieces[0];
  if (language.size() < 2 || language.size() > 3 || !isAlpha(language)) return std::nullopt;
  Tag tag{toLower(language), "", ""};
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    const std::string_view piece = pieces[k];
    // A script counts only straight after the language; a later four-letter piece falls to the
    // variant branch and ends the reading.
    if (piece.size() == 4 && isAlpha(piece) && k == 1) {
      tag.script = toLower(piece);
    } else if (tag.region.empty() &&
               ((piece.size() == 2 && isAlpha(piece)) || (piece.size() == 3 && isDigits(piece)))) {
      tag.region = toLower(piece);
    } else if (piece.size() == 1 || (piece.size() >= 4 && piece.size() <= 8)) {
      break;  // a variant or an extension ("-u-…") changes nothing here
    } else {
      return std::nullopt;
    }
  }
  return tag;
}

// The built-in catalogue named `language` in any case ("pt_br" finds "pt_BR"), or "".
std::string builtIn(std::string_view language) {
  for (const BuiltInCatalogue& c : builtInCatalogues()) {
    if (foldEqual(language, c.language)) return c.language;
  }
  return "";
}

// The catalogue for one tag: "" when there is none, "en" for English.
std::string catalogueForTag(const Tag& tag) {
  if (tag.language == "en") return "en";
  if (tag.language == "zh") {
    // Simplified and Traditional are different writings: one never stands for the other.
    const bool traditional =
        tag.script == "hant" ||
        (tag.script.empty() && (tag.region == "tw" || tag.region == "hk" || tag.region == "mo"));
    // An explicit script outranks the region: zh-Hans-HK looks for zh_CN, while zh_HK gets
    // nothing.
    return traditional ? "" : builtIn("zh_CN");
  }
  std::string found = tag.region.empty() ? "" : builtIn(concat(tag.language, "_", tag.region));
  if (found.empty()) found = builtIn(tag.language);
  if (!found.empty()) return found;
  // Last resort: another region's catalogue, if it is the language's only one. With just pt_BR
  // built in, pt_PT gets it; with two regional catalogues and no plain one, a bare "pt" gets
  // nothing, as neither has the better claim.
  std::string only;
  for (const BuiltInCatalogue& c : builtInCatalogues()) {
    const std::string_view name = c.language;
    if (name.starts_with(tag.language) && name.size() > tag.language.size() &&
        name[tag.language.size()] == '_') {
      if (!only.empty()) return "";
      only = name;
    }
  }
  return only;
}

}  // namespace

std::string_view tr(std::string_view english) {
  const Chosen& c = chosen();
  if (!c.catalogue) return english;
  return c.catalogue->find(english).value_or(english);
}

// Given only n = 3, "{n} of {m}" becomes "3 of {m}": an unknown name stays as written, and so does
// text from a "{" that is never closed. Inserted values are not scanned again, so braces inside
// them are kept.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    const std::size_t close = open == text.npos ? text.npos : text.find('}', open);
    if (close == text.npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    out.append(text.substr(pos, open - pos));
    const auto* value =
        std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
    if (value != values.end()) {
      out.append(value->second);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    pos = close + 1;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

std::string trFill(std::string_view english,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return fill(tr(english), values);
}

std::vector<std::string> localeLanguages(const std::vector<std::string>& environment) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = envValue(environment, name);
    if (!locale.empty()) break;
  }
  // As gettext: "C" and "POSIX" speak English whatever LANGUAGE says; "C.UTF-8" does not.
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::vector<std::string> list;
  const std::string languages = envValue(environment, "LANGUAGE");
  for (std::string_view l : splitColonList(languages)) {
    if (!l.empty()) list.emplace_back(l);
  }
  // LANGUAGE replaces the locale when it names anything: LANG=de_DE with LANGUAGE=fr:es gives fr,
  // es, and de_DE is not tried.
  if (list.empty()) list.push_back(locale);
  return list;
}

std::string catalogueFor(const std::vector<std::string>& preferred) {
  for (const std::string& name : preferred) {
    const std::optional<Tag> tag = readTag(name);
    if (!tag) continue;
    const std::string found = catalogueForTag(*tag);
    // English ends the search although it has no catalogue to return. Without this, "en" followed
    // by "de" would go on to pick German.
    if (found == "en") return "";
    if (!found.empty()) return found;
  }
  return "";
}

// The old choice is dropped first, so a false return leaves the texts in English, whether the name
// is unknown or its catalogue does not parse. The name must match in letter case, as the names
// catalogueFor returns do; "" means English and succeeds.
bool setPlayerLanguage(std::string_view language) {
  Chosen& c = chosen();
  c.language.clear();
  c.catalogue.reset();
  for (const BuiltInCatalogue& b : builtInCatalogues()) {
    if (language.empty() || language != b.language) continue;
    Result<MoFile> mo = MoFile::parse(b.bytes);
    if (!mo) return false;
    c.language = language;
    c.catalogue = *mo;
    return true;
  }
  return language.empty();
}

std::string_view playerLanguage() { return chosen().language; }

}  // namespace dth
