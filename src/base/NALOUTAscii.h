// SPDX-License-Identifier: MIT
// ASCII-only case folding for the matching that ignores letter case, and the
// value of a hexadecimal digit.
#ifndef NALOUT_ASCII_H
#define NALOUT_ASCII_H

#include <cstddef>
#include <string>
#include <string_view>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A hexadecimal digit's value, or -1.
inline int asciiHexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whether two texts are the same but for the case of ASCII letters.
inline bool sameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

inline void lowerAsciiInPlace(std::string& text) {
    for (char& c : text) {
        c = asciiLower(c);
    }
}

// Text lower-cased for a lookup, on the stack unless it is long.
class FoldedText {
  public:
    explicit FoldedText(std::string_view text) {
        char* into = text.size() <= sizeof inline_ ? inline_ : (heap_.resize(text.size()), &heap_[0]);
        // Without a branch, so that the loop runs several bytes at a time.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            into[i] = static_cast<char>(c | (static_cast<unsigned char>(c - 'A') < 26 ? 0x20 : 0));
        }
        view_ = std::string_view(into, text.size());
    }
    FoldedText(const FoldedText&) = delete;
    FoldedText& operator=(const FoldedText&) = delete;
    std::string_view view() const { return view_; }

  private:
    char inline_[256];
    std::string heap_;
    std::string_view view_;
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_ASCII_H
