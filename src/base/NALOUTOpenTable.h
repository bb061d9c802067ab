// SPDX-License-Identifier: MIT
// The one open-addressing table every in-memory set and map of the library is
// made of: linear probing, at most half full, one probe sequence and no
// allocation per entry, where a node-based container allocates a node and chases
// a pointer for each. Each slot keeps the high half of its entry's mixed hash, so
// that a probe compares entries only on equal hashes and growing hashes nothing
// again. The caller says how entries compare, so that an entry can be a key
// (FlatSet), a key and a value (FlatMap), or a number standing for text kept
// elsewhere (a table's strings being interned).
//
// Erasing shifts the entries after the erased one back towards their home slots
// (linear probing's deletion without tombstones), so that a set used as a path,
// entered and left over and over, stays as fast as a fresh one.
#ifndef NALOUT_OPEN_TABLE_H
#define NALOUT_OPEN_TABLE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/NALOUTHashing.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

template <typename Entry>
class OpenTable {
  public:
    // `free` marks a free slot: no entry stored may be equal to it (==).
    explicit OpenTable(Entry free, std::size_t expected = 0) : freeEntry(free) {
        resize(kInitialBits);
        reserve(expected);
    }

    // Room for this many entries without growing.
    void reserve(std::size_t expected) {
        unsigned wanted = bits;
        while ((std::size_t{1} << wanted) < expected * 2) {
            ++wanted;
        }
        if (wanted != bits) {
            resize(wanted);
        }
    }

    // The entry for which same(entry) holds, its hash `hash` (mixed by the table),
    // or null.
    template <typename Same>
    const Entry* find(std::uint64_t hash, Same same) const {
        const Slot& slot = slots[slotOf(tagOf(hash), same)];
        return isFree(slot) ? nullptr : &slot.entry;
    }

    // The entry for which same(entry) holds, added as made by make() when there is
    // none; `added` tells which.
    template <typename Same, typename Make>
    Entry& findOrAdd(std::uint64_t hash, Same same, Make make, bool& added) {
        if ((count + 1) * 2 > slots.size()) {
            resize(bits + 1);
        }
        const std::uint32_t tag = tagOf(hash);
        Slot& slot = slots[slotOf(tag, same)];
        added = isFree(slot);
        if (added) {
            slot = Slot{tag, make()};
            ++count;
        }
        return slot.entry;
    }

    // Asks the memory for the slot an entry of this hash is looked for first: for a
    // caller that knows the hashes of what it will look for some steps ahead.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots[homeOf(tagOf(hash))]); }

    // Removes the entry for which same(entry) holds: false when there is none.
    template <typename Same>
    bool erase(std::uint64_t hash, Same same) {
        std::size_t hole = slotOf(tagOf(hash), same);
        if (isFree(slots[hole])) {
            return false;
        }
        // Every entry after the hole, up to the next free slot, whose home is not
        // cyclically within (hole, its slot] moves into the hole.
        const std::size_t mask = slots.size() - 1;
        for (std::size_t next = (hole + 1) & mask; !isFree(slots[next]); next = (next + 1) & mask) {
            ++probes;
            const std::size_t home = homeOf(slots[next].tag);
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots[hole] = slots[next];
                hole = next;
            }
        }
        slots[hole] = Slot{0, freeEntry};
        --count;
        return true;
    }

    std::size_t size() const { return count; }

    // Slots looked at so far, by every operation (growing included): the work the
    // table does, which stays linear in the operations only while the hash spreads
    // the entries. The tests hold it to that.
    std::size_t probeCount() const { return probes; }

  private:
    struct Slot {
        std::uint32_t tag;  // the mixed hash's high half
        Entry entry;
    };

    static constexpr unsigned kInitialBits = 6;

    static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(mixBits(hash) >> 32); }
    // The tag's high bits pick the slot: they spread even for addresses at a
    // regular stride.
    std::size_t homeOf(std::uint32_t tag) const { return static_cast<std::size_t>(tag) >> (32 - bits); }
    bool isFree(const Slot& slot) const { return slot.entry == freeEntry; }

    // The slot holding the entry, or the free slot where its probe sequence ends.
    template <typename Same>
    std::size_t slotOf(std::uint32_t tag, Same& same) const {
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = homeOf(tag);
        for (++probes; !isFree(slots[slot]); ++probes) {
            if (slots[slot].tag == tag && same(slots[slot].entry)) {
                break;
            }
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    void resize(unsigned newBits) {
        std::vector<Slot> old(std::size_t{1} << newBits, Slot{0, freeEntry});
        old.swap(slots);
        bits = newBits;
        const std::size_t mask = slots.size() - 1;
        for (const Slot& entry : old) {
            if (isFree(entry)) {
                continue;
            }
            std::size_t slot = homeOf(entry.tag);
            for (++probes; !isFree(slots[slot]); ++probes) {
                slot = (slot + 1) & mask;
            }
            slots[slot] = entry;
        }
    }

    Entry freeEntry;
    std::vector<Slot> slots;
    unsigned bits = 0;
    std::size_t count = 0;
    mutable std::size_t probes = 0;
};

// A set of keys. `emptyKey` marks a free slot; it can still be a member, kept
// beside the table.
template <typename Key, typename Hash = std::hash<Key>>
class FlatSet {
  public:
    explicit FlatSet(Key emptyKey, std::size_t expected = 0) : table(emptyKey, expected), empty(emptyKey) {}

    // True when key was not in the set before.
    bool insert(const Key& key) {
        if (key == empty) {
            const bool added = !holdsEmptyKey;
            holdsEmptyKey = true;
            return added;
        }
        bool added = false;
        table.findOrAdd(
            Hash()(key), [&key](const Key& member) { return member == key; }, [&key] { return key; }, added);
        return added;
    }
    bool contains(const Key& key) const {
        if (key == empty) {
            return holdsEmptyKey;
        }
        return table.find(Hash()(key), [&key](const Key& member) { return member == key; }) != nullptr;
    }
    // True when key was in the set.
    bool erase(const Key& key) {
        if (key == empty) {
            const bool held = holdsEmptyKey;
            holdsEmptyKey = false;
            return held;
        }
        return table.erase(Hash()(key), [&key](const Key& member) { return member == key; });
    }
    std::size_t probeCount() const { return table.probeCount(); }

  private:
    OpenTable<Key> table;
    Key empty;
    bool holdsEmptyKey = false;
};

// A map from keys to values; `emptyKey` is never a key.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class FlatMap {
  public:
    FlatMap(Key emptyKey, Value none, std::size_t expected = 0)
        : table(Pair{emptyKey, none}, expected), noValue(none) {}

    // Adds key with value unless key is there: false then, and the value stays.
    bool add(const Key& key, const Value& value) {
        bool added = false;
        table.findOrAdd(
            Hash()(key), [&key](const Pair& pair) { return pair.key == key; },
            [&] {
                return Pair{key, value};
            },
            added);
        return added;
    }
    // The value of key, or `none`.
    Value find(const Key& key) const {
        const Pair* pair = table.find(Hash()(key), [&key](const Pair& stored) { return stored.key == key; });
        return pair != nullptr ? pair->value : noValue;
    }

  private:
    struct Pair {
        Key key;
        Value value;
        bool operator==(const Pair& other) const { return key == other.key; }
    };
    OpenTable<Pair> table;
    Value noValue;
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_OPEN_TABLE_H
