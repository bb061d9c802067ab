// SPDX-License-Identifier: MIT
// Locale names, language tags and the environment's languages.
#include "query/NALOUTLanguages.h"

#include <cstdlib>

#include "base/NALOUTAscii.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Turns locale settings into language tags that can be compared with those of translated
// descriptions. environmentLanguages gathers locale names in order of preference, and
// tagsForLocale breaks each into tags from most to least specific, which a lookup tries in turn
// with sameLanguageTag. An unset variable and an empty one both read as an empty view, so callers
// need not tell them apart.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::vector<std::string> languageList(std::string_view list) {
    std::vector<std::string> languages;
    // Runs once more with start at the list's end, where the empty last entry is dropped: "de::fr"
    // gives "de" and "fr".
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        if (end > start) {
            languages.emplace_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return languages;
}

std::vector<std::string> environmentLanguages() {
    std::vector<std::string> languages = languageList(environment("LANGUAGE"));
    // Unlike LANGUAGE, the value is taken whole, without splitting at colons.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string_view locale = environment(name);
        if (!locale.empty()) {
            languages.emplace_back(locale);
            break;
        }
    }
    return languages;
}

std::vector<std::string> tagsForLocale(std::string_view locale, bool& untranslated) {
    untranslated = false;
    // language[_TERRITORY][.CODESET][@MODIFIER]
    const std::size_t at = locale.find('@');
    const std::string_view modifier = at == std::string_view::npos ? std::string_view() : locale.substr(at + 1);
    // Without an '@' the npos count keeps the whole name; the codeset goes next, so
    // "de_DE.UTF-8@euro" leaves "de_DE".
    std::string_view rest = locale.substr(0, at);
    rest = rest.substr(0, rest.find('.'));
    const std::size_t underscore = rest.find('_');
    const std::string_view language = rest.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : rest.substr(underscore + 1);
    std::vector<std::string> tags;
    if (language.empty()) {
        return tags;
    }
    // Tested after the codeset is cut, so "C.UTF-8" counts too. The flag ends translationFor's
    // search, whereas an empty language lets it go on to the next locale.
    if (language == "C" || language == "POSIX") {
        untranslated = true;
        return tags;
    }
    // May end in a bare '_' or '@'; the tests below keep such strings out of the tags.
    const std::string withTerritory = std::string(language) + "_" + std::string(territory);
    const std::string withModifier = "@" + std::string(modifier);
    if (!territory.empty() && !modifier.empty()) {
        tags.push_back(withTerritory + withModifier);
    }
    if (!territory.empty()) {
        tags.push_back(withTerritory);
    }
    if (!modifier.empty()) {
        tags.push_back(std::string(language) + withModifier);
    }
    tags.emplace_back(language);
    return tags;
}

bool sameLanguageTag(std::string_view tag, std::string_view wanted) {
    if (tag.size() != wanted.size()) {
        return false;
    }
    // Equal sizes make indexing both safe; "pt-BR" equals "pt_br".
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const char a = tag[i] == '-' ? '_' : asciiLower(tag[i]);
        const char b = wanted[i] == '-' ? '_' : asciiLower(wanted[i]);
        if (a != b) {
            return false;
        }
    }
    return true;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
