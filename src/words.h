// The player's language: the catalogues compiled into the program, which of them this run
// speaks, and the lookup of every text a window, a notification or a menu shows. The
// terminal never looks anything up: its texts stay English, whatever the locale.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dth {

// Marks a text for the catalogue where it is written (a table, a constant) without looking
// it up; tr looks it up where it is shown.
constexpr const char* trLater(const char* english) { return english; }

// `english` in the player's language, or `english` itself when the catalogue has no
// translation or no catalogue is chosen. The result lives as long as the program.
std::string_view tr(std::string_view english);

// `text` with each "{name}" of `values` replaced by its value; other braces stay.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// fill(tr(english), values).
std::string trFill(std::string_view english,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// A catalogue compiled into the program (made by cmake/Catalogues.cmake from po/): the
// shipped languages of po/LINGUAS, and the pseudo-language "qps" that tests read.
struct BuiltInCatalogue {
  const char* language;  // "de", "pt_BR", "zh_CN", "qps"
  std::span<const unsigned char> bytes;
};
std::span<const BuiltInCatalogue> builtInCatalogues();

// The languages the locale variables ask for, in order, by gettext's rules: LC_ALL, else
// LC_MESSAGES, else LANG names the locale; under the C or POSIX locale (or none) the list
// is empty (English); else LANGUAGE's colon-separated list when it is set, or the locale
// (which, "C.UTF-8" say, may name no language).
std::vector<std::string> localeLanguages(const std::vector<std::string>& environment);

// The catalogue to speak for the preferred languages (gettext's "de_DE.UTF-8", BCP 47's
// "pt-BR" or "zh-Hant-TW"), first match wins: the language and region, then the language,
// then the language's one regional catalogue ("pt_PT" takes "pt_BR"), except that Chinese
// takes Simplified only for Simplified (Hans, CN, SG, or no region). English ends the search;
// a tag that cannot be read is passed over. "" for English.
std::string catalogueFor(const std::vector<std::string>& preferred);

// Makes `language` (a built-in catalogue's name, "" for English) the run's language. False,
// leaving English, when there is no such catalogue or it cannot be read.
bool setPlayerLanguage(std::string_view language);
// The run's language, "" for English.
std::string_view playerLanguage();

}  // namespace dth
