// SPDX-License-Identifier: MIT
#include "base/NALOUTGlob.h"

#include <cstddef>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// A character class of a bracket expression, "[:alpha:]" and the like, in the C
// locale; `end` is set past it. False when the text at `at` is none.
bool classMatches(std::string_view pattern, std::size_t at, unsigned char c, bool& matched, std::size_t& end) {
    if (pattern.compare(at, 2, "[:") != 0) {
        return false;
    }
    const std::size_t close = pattern.find(":]", at + 2);
    if (close == std::string_view::npos) {
        return false;
    }
    const std::string_view name = pattern.substr(at + 2, close - at - 2);
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    const bool xdigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    const bool graph = c > ' ' && c < 0x7f;
    bool member;
    if (name == "alpha") {
        member = upper || lower;
    } else if (name == "digit") {
        member = digit;
    } else if (name == "alnum") {
        member = upper || lower || digit;
    } else if (name == "upper") {
        member = upper;
    } else if (name == "lower") {
        member = lower;
    } else if (name == "space") {
        member = space;
    } else if (name == "xdigit") {
        member = xdigit;
    } else if (name == "punct") {
        member = graph && !(upper || lower || digit);
    } else if (name == "blank") {
        member = c == ' ' || c == '\t';
    } else if (name == "cntrl") {
        member = c < ' ' || c == 0x7f;
    } else if (name == "graph") {
        member = graph;
    } else if (name == "print") {
        member = graph || c == ' ';
    } else {
        return false;
    }
    matched = matched || member;
    end = close + 2;
    return true;
}

// Whether the single-character element of pattern at `at` ('?', a bracket
// expression, an escaped or plain character) matches c; `next` is set past it.
bool elementMatches(std::string_view pattern, std::size_t at, unsigned char c, std::size_t& next) {
    const char head = pattern[at];
    if (head == '?') {
        next = at + 1;
        return true;
    }
    if (head == '\\' && at + 1 < pattern.size()) {
        next = at + 2;
        return static_cast<unsigned char>(pattern[at + 1]) == c;
    }
    if (head == '[') {
        std::size_t i = at + 1;
        const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
        if (negated) {
            ++i;
        }
        bool matched = false;
        bool first = true;
        for (; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
            if (classMatches(pattern, i, c, matched, i)) {
                continue;
            }
            unsigned char low = static_cast<unsigned char>(pattern[i]);
            if (low == '\\' && i + 1 < pattern.size()) {
                low = static_cast<unsigned char>(pattern[++i]);
            }
            ++i;
            unsigned char high = low;
            if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
                high = static_cast<unsigned char>(pattern[i + 1]);
                if (high == '\\' && i + 2 < pattern.size()) {
                    high = static_cast<unsigned char>(pattern[i + 2]);
                    ++i;
                }
                i += 2;
            }
            matched = matched || (c >= low && c <= high);
        }
        if (i < pattern.size()) {
            next = i + 1;
            return matched != negated;
        }
        // No closing bracket: the '[' stands for itself.
    }
    next = at + 1;
    return static_cast<unsigned char>(head) == c;
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view name) {
    // Greedy with one way back: a star first matches nothing; on a mismatch the
    // latest star takes one more character and matching resumes after it. Every
    // element but '*' matches exactly one character, so the latest star is the
    // only one worth moving, and each move advances through the name.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        std::size_t next = 0;
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && elementMatches(pattern, p, static_cast<unsigned char>(name[n]), next)) {
            p = next;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::string longestLiteralRun(std::string_view pattern) {
    std::string longest;
    std::string run;
    const auto endRun = [&] {
        if (run.size() > longest.size()) {
            longest = run;
        }
        run.clear();
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*' || c == '?' || c == '\\') {
            endRun();
            if (c == '\\') {
                ++i;
            }
        } else if (c == '[') {
            endRun();
            // Past the bracket expression: a ']' first in it is one of its members.
            std::size_t close = i + 1;
            if (close < pattern.size() && (pattern[close] == '!' || pattern[close] == '^')) {
                ++close;
            }
            if (close < pattern.size() && pattern[close] == ']') {
                ++close;
            }
            close = pattern.find(']', close);
            if (close == std::string_view::npos) {
                run += c;  // no expression: fnmatch takes the bracket as itself
            } else {
                i = close;
            }
        } else {
            run += c;
        }
    }
    endRun();
    return longest;
}

std::string possibleLastBytes(std::string_view pattern) {
    if (pattern.empty() || pattern.back() == '*' || pattern.back() == '?' ||
        (pattern.size() >= 2 && pattern[pattern.size() - 2] == '\\')) {
        return std::string();
    }
    const std::size_t open = pattern.find('[');
    if (pattern.back() != ']' || open == std::string_view::npos) {
        return std::string(pattern.substr(pattern.size() - 1));  // a ']' without a '[' stands for itself
    }
    const std::size_t close = pattern.size() - 1;
    if (pattern.find('[', open + 1) != std::string_view::npos || pattern.find('\\', open) != std::string_view::npos ||
        (open + 1 < close && (pattern[open + 1] == '!' || pattern[open + 1] == '^'))) {
        return std::string();  // more than one expression, an escape, a negation: any byte, as far as this goes
    }
    std::string bytes;
    for (std::size_t i = open + 1; i < close;) {
        const unsigned char low = static_cast<unsigned char>(pattern[i]);
        unsigned char high = low;
        if (i + 2 < close && pattern[i + 1] == '-') {
            high = static_cast<unsigned char>(pattern[i + 2]);
            i += 3;
        } else {
            ++i;
        }
        for (unsigned c = low; c <= high; ++c) {
            bytes += static_cast<char>(c);
        }
    }
    return bytes;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
