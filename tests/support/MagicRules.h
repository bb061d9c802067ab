// SPDX-License-Identifier: MIT
// A magic rule read from a package, matched as detection matches the compiled
// table's: the accessor magicMatches reads its matches through, and the match of
// some bytes, however long, with no budget to spend.
#ifndef NALOUT_TEST_MAGIC_RULES_H
#define NALOUT_TEST_MAGIC_RULES_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "query/NALOUTMagicMatching.h"
#include "sources/NALOUTMagicRules.h"

namespace nalout_test {

class MagicRuleMatches {
  public:
    explicit MagicRuleMatches(const NALO::TALVEN::UTILS::detail::MimeMagic& rule) : matches(rule.matches) {}
    explicit MagicRuleMatches(const std::vector<NALO::TALVEN::UTILS::detail::MagicMatch>& matches) : matches(matches) {}
    std::size_t count() const { return matches.size(); }
    NALO::TALVEN::UTILS::detail::MagicMatchView match(std::size_t i) const {
        const NALO::TALVEN::UTILS::detail::MagicMatch& m = matches[i];
        return NALO::TALVEN::UTILS::detail::MagicMatchView{m.offset,      m.rangeLength, m.wordSize,
                                                           m.subtreeSize, m.value,       m.mask};
    }

  private:
    const std::vector<NALO::TALVEN::UTILS::detail::MagicMatch>& matches;
};

template <class Matches, class Damaged>
bool magicMatchesBytes(const Matches& matches, std::string_view data, Damaged&& damaged) {
    std::uint64_t unbounded = ~std::uint64_t(0);
    return NALO::TALVEN::UTILS::detail::magicMatches(matches, reinterpret_cast<const unsigned char*>(data.data()),
                                                     data.size(), damaged, unbounded);
}

}  // namespace nalout_test

#endif
