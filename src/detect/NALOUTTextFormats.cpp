// SPDX-License-Identifier: MIT
#include "detect/NALOUTTextFormats.h"

#include <algorithm>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (isBlank(line.front()))) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (isBlank(line.back()) || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

bool startsWithAsciiCase(std::string_view text, std::string_view head) {
    if (text.size() < head.size()) {
        return false;
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        char c = text[i];
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != head[i]) {
            return false;
        }
    }
    return true;
}

// The line structure of a text, one line at a time.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& line) {
        if (at_ >= text_.size() || count_ >= kTextFormatLines) {
            return false;
        }
        const std::size_t end = text_.find('\n', at_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(at_, std::min(stop - at_, kTextFormatLineLength));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        at_ = stop + 1;
        ++count_;
        return true;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t count_ = 0;
};

bool isMakeName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == '/' || c == '%' || c == '$' || c == '(' || c == ')' || c == '{' || c == '}' || c == ' ' ||
           c == '+' || c == '@' || c == '*';
}

// "target ...: prerequisites" (not ":=", not "::=" assignments).
bool isRuleLine(std::string_view line) {
    if (line.empty() || isBlank(line.front()) || line.front() == '#' || line.front() == ':') {
        return false;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || (colon + 1 < line.size() && line[colon + 1] == '=')) {
        return false;
    }
    const std::string_view target = line.substr(0, colon);
    if (!std::all_of(target.begin(), target.end(), isMakeName)) {
        return false;
    }
    // A '(' only in a variable reference.
    for (std::size_t i = 0; i < target.size(); ++i) {
        if ((target[i] == '(' || target[i] == '{') && (i == 0 || target[i - 1] != '$')) {
            return false;
        }
    }
    return true;
}

bool makeConstruct(std::string_view line) {
    return line.find("$(") != std::string_view::npos || line.find("${") != std::string_view::npos ||
           startsWith(line, ".PHONY:") || startsWith(line, ".SUFFIXES:") || startsWith(line, ".DEFAULT:") ||
           startsWith(line, "include ") || startsWith(line, "ifeq ") || startsWith(line, "ifneq ") ||
           startsWith(line, "ifdef ") || startsWith(line, "ifndef ");
}

bool isMakefile(std::string_view text) {
    Lines lines(text);
    std::string_view line;
    bool previousIsRule = false;
    bool ruleWithRecipe = false;
    bool construct = false;
    while (lines.next(line)) {
        if (!line.empty() && line.front() == '\t') {
            if (previousIsRule && trimmed(line).size() > 0) {
                ruleWithRecipe = true;
            }
            construct |= makeConstruct(line);
            continue;  // a recipe line keeps the rule it belongs to
        }
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') {
            previousIsRule = false;
            continue;
        }
        // Lines of C-like or other languages outside any recipe, and INI groups.
        const char last = text.back();
        if (last == '{' || last == '}' || last == ';' || text.front() == '[') {
            return false;
        }
        construct |= makeConstruct(text);
        previousIsRule = isRuleLine(line);
    }
    return ruleWithRecipe && construct;
}

const char* const kSystemdSections[] = {"[Unit]", "[Install]", "[Service]", "[Socket]", "[Mount]", "[Automount]",
                                        "[Swap]", "[Path]",    "[Timer]",   "[Slice]",  "[Scope]"};

bool isSystemdSection(std::string_view line) {
    return std::any_of(std::begin(kSystemdSections), std::end(kSystemdSections),
                       [line](const char* section) { return line == section; });
}

// Sections of systemd's names only, each line a section, a key=value or a comment.
bool isSystemdUnit(std::string_view text) {
    Lines lines(text);
    std::string_view line;
    bool inSection = false;
    bool assignment = false;
    while (lines.next(line)) {
        const std::string_view t = trimmed(line);
        if (t.empty() || t.front() == '#' || t.front() == ';') {
            continue;
        }
        if (t.front() == '[') {
            if (!isSystemdSection(t)) {
                // A section of another name: an X- extension is allowed after the first.
                if (!(inSection && startsWith(t, "[X-"))) {
                    return false;
                }
            }
            inSection = true;
            continue;
        }
        const std::size_t equals = t.find('=');
        if (!inSection || equals == std::string_view::npos || equals == 0) {
            // A continued value (a backslash before) would end here too: fine for the rule.
            if (inSection && line.size() > 0 && isBlank(line.front())) {
                continue;
            }
            return false;
        }
        assignment = true;
    }
    return inSection && assignment;
}

// The first line that is not blank or a comment.
std::string_view firstStatement(std::string_view text, char comment) {
    Lines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view t = trimmed(line);
        if (!t.empty() && t.front() != comment) {
            return t;
        }
    }
    return {};
}

bool isCommandStart(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && ((line[i] >= 'a' && line[i] <= 'z') || (line[i] >= 'A' && line[i] <= 'Z') ||
                               (line[i] >= '0' && line[i] <= '9') || line[i] == '_')) {
        ++i;
    }
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    return i > 0 && i < line.size() && line[i] == '(';
}

// cmake_minimum_required( at the start of a line, after nothing but comments,
// other commands and their indented or closing argument lines.
bool isCmake(std::string_view text) {
    Lines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::string_view t = trimmed(line);
        if (t.empty() || t.front() == '#') {
            continue;
        }
        if (startsWithAsciiCase(line, "cmake_minimum_required")) {
            return startsWith(trimmed(line.substr(22)), "(");
        }
        if (!isCommandStart(line) && !isBlank(line.front()) && t.front() != ')') {
            return false;
        }
    }
    return false;
}

bool isMeson(std::string_view text) {
    std::string_view first = firstStatement(text, '#');
    if (!startsWith(first, "project")) {
        return false;
    }
    first = trimmed(first.substr(7));
    if (!startsWith(first, "(")) {
        return false;
    }
    first = trimmed(first.substr(1));
    // Meson's strings are single-quoted; the name may be on the next line.
    return first.empty() || first.front() == '\'';
}

struct Armour {
    std::string_view header;
    const char* mimeType;
};
const Armour kArmours[] = {
    {"-----BEGIN PGP MESSAGE-----", "application/pgp-encrypted"},
    {"-----BEGIN PGP PUBLIC KEY BLOCK-----", "application/pgp-keys"},
    {"-----BEGIN PGP PRIVATE KEY BLOCK-----", "application/pgp-keys"},
    {"-----BEGIN PGP SIGNATURE-----", "application/pgp-signature"},
};

const char* const kTextFormats[] = {"text/x-cmake",         "text/x-meson",
                                    "text/x-systemd-unit",  "application/x-desktop",
                                    "text/x-makefile",      "application/pgp-encrypted",
                                    "application/pgp-keys", "application/pgp-signature"};

}  // namespace

std::string_view textFormat(const ByteSource& source) {
    std::string_view text = source.view();
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    const std::string_view first = firstStatement(text, '\0');
    for (const Armour& armour : kArmours) {
        if (first == armour.header) {
            return armour.mimeType;
        }
    }
    const std::string_view group = firstStatement(text, '#');
    if (group == "[Desktop Entry]") {
        return "application/x-desktop";
    }
    if (isCmake(text)) {
        return "text/x-cmake";
    }
    if (isMeson(text)) {
        return "text/x-meson";
    }
    if (isSystemdUnit(text)) {
        return "text/x-systemd-unit";
    }
    if (isMakefile(text)) {
        return "text/x-makefile";
    }
    return {};
}

std::vector<std::string_view> textFormatsNamed() {
    return std::vector<std::string_view>(std::begin(kTextFormats), std::end(kTextFormats));
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
