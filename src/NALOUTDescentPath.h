// SPDX-License-Identifier: MIT
// The cycle guard of the extension collection.
#ifndef NALOUT_DESCENT_PATH_H
#define NALOUT_DESCENT_PATH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NALOUTHashMix.h"
#include "NALOUTType.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The records on the current descent path of getExts(), for the cycle check: an
// open-addressing table of pointers, linear probing, at most half full. Records
// leave in the reverse order of entering, so removing one only has to empty its
// slot: the table is then exactly as it was before that record entered, and the
// probe sequences of the records still in it are unchanged. Growing re-enters the
// records in path order for the same reason. One probe per child visited and no
// allocation per record, also when the path is as long as a deep chain.
class DescentPath {
  public:
    DescentPath() : slots(kInitialSlots, nullptr), mask(kInitialSlots - 1), shift(64 - kInitialBits) {}

    // Enters record unless it is already on the path; false when it is.
    bool enter(const NALOUTType* record) {
        std::size_t slot = home(record);
        ++probes;
        while (slots[slot] != nullptr) {
            if (slots[slot] == record) {
                return false;
            }
            slot = (slot + 1) & mask;
            ++probes;
        }
        slots[slot] = record;
        ++entered;
        return true;
    }

    // Takes out the record that entered last.
    void leave(const NALOUTType* record) {
        std::size_t slot = home(record);
        ++probes;
        while (slots[slot] != record) {
            slot = (slot + 1) & mask;
            ++probes;
        }
        slots[slot] = nullptr;
        --entered;
    }

    // Call before entering a record: when the table would pass half full, doubles it
    // and re-enters the records on the path, given outermost first.
    template <typename Path>
    void reserveOneMore(const Path& path) {
        if ((entered + 1) * 2 <= slots.size()) {
            return;
        }
        slots.assign(slots.size() * 2, nullptr);
        mask = slots.size() - 1;
        --shift;
        entered = 0;
        for (const auto& frame : path) {
            enter(frame.record);
        }
    }

    // Slots looked at so far, by enter() and leave() (re-entering included): the
    // work the table does, which stays linear in the records entered only while
    // the hash spreads them.
    std::size_t probeCount() const { return probes; }

  private:
    static constexpr unsigned kInitialBits = 6;
    static constexpr std::size_t kInitialSlots = std::size_t{1} << kInitialBits;

    // The address's bits, mixed; their high bits pick the slot.
    std::size_t home(const NALOUTType* record) const {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record));
        return static_cast<std::size_t>(mixBits(address) >> shift);
    }

    std::vector<const NALOUTType*> slots;
    std::size_t mask;
    unsigned shift;
    std::size_t entered = 0;
    std::size_t probes = 0;
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DESCENT_PATH_H
