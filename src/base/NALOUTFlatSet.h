// SPDX-License-Identifier: MIT
// The one set the hierarchy's walks keep their bookkeeping in: records visited,
// records on the current descent path, words already given, names already listed.
#ifndef NALOUT_FLAT_SET_H
#define NALOUT_FLAT_SET_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "base/NALOUTHashMix.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Hashes an address (a record, a node) by its bits.
struct AddressHash {
    template <typename Pointee>
    std::size_t operator()(const Pointee* address) const {
        return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(address));
    }
};

// Hashes text eight bytes a step (FlatSet mixes the result): for the short words the
// walks keep, a load or two and a multiply, where std::hash calls out to hash bytes.
struct TextHash {
    std::size_t operator()(std::string_view text) const {
        const char* at = text.data();
        std::size_t left = text.size();
        std::uint64_t hash = left;
        const auto mix = [&hash](std::uint64_t word) {
            hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
            hash ^= hash >> 32;
        };
        for (; left >= 8; at += 8, left -= 8) {
            mix(load<std::uint64_t>(at));
        }
        // The tail's bytes, in two overlapping loads or three bytes; with the
        // length mixed in first, they tell the tail apart.
        if (left >= 4) {
            mix(std::uint64_t(load<std::uint32_t>(at)) | std::uint64_t(load<std::uint32_t>(at + left - 4)) << 32);
        } else if (left > 0) {
            const auto byte = [at](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(at[i])); };
            mix(byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16);
        }
        return static_cast<std::size_t>(hash);
    }

  private:
    template <typename Word>
    static Word load(const char* at) {
        Word word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
};

// An open-addressing set, linear probing, at most half full: one probe sequence and
// no allocation per insertion, where a node-based set allocates a node and chases a
// pointer for each. Each slot keeps its key's mixed hash, so that a probe compares
// keys only on equal hashes and growing hashes nothing again. `emptyKey` marks a
// free slot; it can still be a member, kept beside the table.
//
// Erasing shifts the keys after the erased one back towards their home slots
// (linear probing's deletion without tombstones), so that a set used as a path,
// entered and left over and over, stays as fast as a fresh one.
template <typename Key, typename Hash = std::hash<Key>>
class FlatSet {
  public:
    explicit FlatSet(Key emptyKey) : empty(emptyKey), slots(kInitialSlots, Slot{emptyKey, 0}) {}

    // True when key was not in the set before.
    bool insert(const Key& key) {
        if (key == empty) {
            const bool added = !holdsEmptyKey;
            holdsEmptyKey = true;
            return added;
        }
        if ((count + 1) * 2 > slots.size()) {
            grow();
        }
        const std::uint64_t mixed = mixBits(static_cast<std::uint64_t>(Hash()(key)));
        std::size_t slot = find(key, mixed);
        if (!(slots[slot].key == empty)) {
            return false;
        }
        slots[slot] = Slot{key, mixed};
        ++count;
        return true;
    }

    bool contains(const Key& key) const {
        if (key == empty) {
            return holdsEmptyKey;
        }
        const std::uint64_t mixed = mixBits(static_cast<std::uint64_t>(Hash()(key)));
        return !(slots[find(key, mixed)].key == empty);
    }

    // True when key was in the set.
    bool erase(const Key& key) {
        if (key == empty) {
            const bool held = holdsEmptyKey;
            holdsEmptyKey = false;
            return held;
        }
        const std::uint64_t mixed = mixBits(static_cast<std::uint64_t>(Hash()(key)));
        std::size_t hole = find(key, mixed);
        if (slots[hole].key == empty) {
            return false;
        }
        // Every key after the hole, up to the next free slot, whose home is not
        // cyclically within (hole, its slot] moves into the hole.
        const std::size_t mask = slots.size() - 1;
        for (std::size_t next = (hole + 1) & mask; !(slots[next].key == empty); next = (next + 1) & mask) {
            ++probes;
            const std::size_t home = homeOf(slots[next].mixed);
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots[hole] = slots[next];
                hole = next;
            }
        }
        slots[hole] = Slot{empty, 0};
        --count;
        return true;
    }

    // Slots looked at so far, by every operation (growing included): the work the
    // table does, which stays linear in the operations only while the hash spreads
    // the keys. The tests hold it to that.
    std::size_t probeCount() const { return probes; }

  private:
    struct Slot {
        Key key;
        std::uint64_t mixed;
    };

    static constexpr unsigned kInitialBits = 6;
    static constexpr std::size_t kInitialSlots = std::size_t{1} << kInitialBits;

    // The mixed hash's high bits pick the slot: they spread even for addresses at a
    // regular stride.
    std::size_t homeOf(std::uint64_t mixed) const { return static_cast<std::size_t>(mixed >> shift); }

    // The slot holding key, or the free slot where its probe sequence ends.
    std::size_t find(const Key& key, std::uint64_t mixed) const {
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = homeOf(mixed);
        for (++probes; !(slots[slot].key == empty); ++probes) {
            if (slots[slot].mixed == mixed && slots[slot].key == key) {
                break;
            }
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    void grow() {
        std::vector<Slot> old(slots.size() * 2, Slot{empty, 0});
        old.swap(slots);
        --shift;
        const std::size_t mask = slots.size() - 1;
        for (const Slot& entry : old) {
            if (entry.key == empty) {
                continue;
            }
            std::size_t slot = homeOf(entry.mixed);
            for (++probes; !(slots[slot].key == empty); ++probes) {
                slot = (slot + 1) & mask;
            }
            slots[slot] = entry;
        }
    }

    Key empty;
    std::vector<Slot> slots;
    unsigned shift = 64 - kInitialBits;
    std::size_t count = 0;
    bool holdsEmptyKey = false;
    mutable std::size_t probes = 0;
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_FLAT_SET_H
