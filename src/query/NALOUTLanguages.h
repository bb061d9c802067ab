// SPDX-License-Identifier: MIT
// The caller's languages, and which of a type's translated descriptions serves
// them: locale names as gettext reads them ("de_DE.UTF-8@euro"), against the
// language tags of the MIME packages' comments ("de", "pt_BR", "sr@latin").
#ifndef NALOUT_LANGUAGES_H
#define NALOUT_LANGUAGES_H

#include <string>
#include <string_view>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The entries of a colon-separated list of locale names, as LANGUAGE holds
// them, empty ones left out.
std::vector<std::string> languageList(std::string_view list);

// The languages of the environment, in gettext's order: the entries of the
// colon-separated LANGUAGE list, then the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty. Whether such a locale is installed does not matter.
std::vector<std::string> environmentLanguages();

// The tags to look for on behalf of one locale name, best first:
// language_TERRITORY@modifier, language_TERRITORY, language@modifier, language
// (a codeset is never part of a tag). None for an empty name; for "C" and
// "POSIX", which ask for the untranslated text, `untranslated` is set.
std::vector<std::string> tagsForLocale(std::string_view locale, bool& untranslated);

// Whether a package's language tag is `wanted` (one of tagsForLocale's): ASCII
// case and '-' for '_' do not count.
bool sameLanguageTag(std::string_view tag, std::string_view wanted);

// The translation that serves `languages` best: for each locale in order, its
// tags in order, the first that `find(tag)` knows (a non-null pointer to its
// text); null when a "C" or "POSIX" comes first, or none serves.
template <typename Find>
const std::string_view* translationFor(const std::vector<std::string>& languages, Find find) {
    for (const std::string& locale : languages) {
        bool untranslated = false;
        for (const std::string& tag : tagsForLocale(locale, untranslated)) {
            if (const std::string_view* text = find(tag)) {
                return text;
            }
        }
        if (untranslated) {
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_LANGUAGES_H
