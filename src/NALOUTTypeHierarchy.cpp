// SPDX-License-Identifier: MIT
// The conformance hierarchy as lists: supertypes, direct subtypes, and the set of
// extensions a type collects.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "NALOUTHashMix.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace {

// An insert-only open-addressing set, linear probing, at most half full: one probe
// sequence and no allocation per insertion, where a node-based set allocates a node
// and chases a pointer for each. Each slot keeps its key's hash, so that a probe
// compares keys only on equal hashes and growing hashes nothing again. `empty`
// marks a free slot and is never inserted.
template <typename Key, typename Hash>
class FlatSet {
  public:
    explicit FlatSet(Key emptyKey) : empty(emptyKey), slots(kInitialSlots, Slot{emptyKey, 0}) {}

    // True when key was not in the set before.
    bool insert(const Key& key) {
        if ((count + 1) * 2 > slots.size()) {
            grow();
        }
        // The hash mixed, so that its high bits, which pick the slot, spread even
        // for addresses at a regular stride.
        const std::uint64_t mixed = detail::mixBits(static_cast<std::uint64_t>(Hash()(key)));
        for (std::size_t slot = mixed >> shift;; slot = (slot + 1) & (slots.size() - 1)) {
            Slot& candidate = slots[slot];
            if (candidate.key == empty) {
                candidate = Slot{key, mixed};
                ++count;
                return true;
            }
            if (candidate.mixed == mixed && candidate.key == key) {
                return false;
            }
        }
    }

  private:
    struct Slot {
        Key key;
        std::uint64_t mixed;
    };

    static constexpr unsigned kInitialBits = 6;
    static constexpr std::size_t kInitialSlots = std::size_t{1} << kInitialBits;

    void grow() {
        std::vector<Slot> old(slots.size() * 2, Slot{empty, 0});
        old.swap(slots);
        --shift;
        for (const Slot& entry : old) {
            if (entry.key == empty) {
                continue;
            }
            std::size_t slot = entry.mixed >> shift;
            while (!(slots[slot].key == empty)) {
                slot = (slot + 1) & (slots.size() - 1);
            }
            slots[slot] = entry;
        }
    }

    Key empty;
    std::vector<Slot> slots;
    unsigned shift = 64 - kInitialBits;
    std::size_t count = 0;
};

struct AddressHash {
    std::size_t operator()(const NALOUTType* record) const { return reinterpret_cast<std::uintptr_t>(record); }
};

}  // namespace

std::vector<std::string> NALOUTTypeMapping::getSupertypes(const std::string& id) const {
    const auto start = types.find(id);
    if (start == types.end()) {
        return {};
    }
    std::vector<std::string> result;
    std::unordered_set<std::string> listed{id};
    auto listParents = [&](const NALOUTType& record) {
        for (const std::string& parent : record.getConformTo()) {
            if (listed.insert(parent).second) {
                result.push_back(parent);
            }
        }
    };
    // The result is also the queue: each identifier is listed once, so each stored
    // type has its parents listed at most once, level by level.
    listParents(start->second);
    for (std::size_t next = 0; next < result.size(); ++next) {
        const auto found = types.find(result[next]);
        if (found != types.end()) {
            listParents(found->second);
        }
    }
    return result;
}

std::vector<std::string> NALOUTTypeMapping::getSubtypes(const std::string& id) const {
    std::vector<std::string> result;
    const auto found = types.find(id);
    if (found != types.end()) {
        // Linking put every record naming id beneath it, once per naming.
        for (const NALOUTType* child : found->second.children) {
            result.push_back(child->id);
        }
    } else {
        // Nothing links beneath an undeclared identifier: ask every conformance list.
        for (const auto& entry : types) {
            const std::vector<std::string>& parents = entry.second.getConformTo();
            if (std::find(parents.begin(), parents.end(), id) != parents.end()) {
                result.push_back(entry.first);
            }
        }
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// getExts' walk with each record visited once instead of once per path. Its words
// are getExts' own in the same order, less repeats: a record skipped here has been
// visited before, and everything below it as well (it had been left, not merely
// entered, or it would be on the path, where getExts skips it too), so all it would
// add are words already given.
std::vector<std::string> NALOUTTypeMapping::getTypeExtSet(const std::string& id) const {
    const auto start = types.find(id);
    if (start == types.end()) {
        return {};
    }
    struct Frame {
        const NALOUTType* record;
        std::size_t nextChild;
    };

    std::vector<std::string> result;
    // Views into the records' extensions, which outlive the call; words are never
    // empty, so the empty view marks a free slot.
    FlatSet<std::string_view, std::hash<std::string_view>> given{std::string_view()};
    FlatSet<const NALOUTType*, AddressHash> visited{nullptr};
    visited.insert(&start->second);
    std::vector<Frame> stack;

    auto enter = [&](const NALOUTType* record) {
        for (const std::string& ext : record->exts) {
            const std::string_view text(ext);
            std::size_t begin = 0;
            while (begin <= text.size()) {
                std::size_t end = text.find(' ', begin);
                if (end == std::string_view::npos) {
                    end = text.size();
                }
                const std::string_view word = text.substr(begin, end - begin);
                if (!word.empty() && given.insert(word)) {
                    result.emplace_back(word);
                }
                begin = end + 1;
            }
        }
        stack.push_back(Frame{record, 0});
    };

    enter(&start->second);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextChild == top.record->children.size()) {
            stack.pop_back();
            continue;
        }
        const NALOUTType* child = top.record->children[top.nextChild++];
        if (visited.insert(child)) {
            enter(child);
        }
    }
    return result;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
