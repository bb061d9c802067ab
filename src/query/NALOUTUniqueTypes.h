// SPDX-License-Identifier: MIT
// A list of a table's types, each once, in the order they are added: what the
// ranked names and detection answer with.
#ifndef NALOUT_UNIQUE_TYPES_H
#define NALOUT_UNIQUE_TYPES_H

#include <algorithm>
#include <memory>
#include <vector>

#include "base/NALOUTOpenTable.h"
#include "table/NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Types each once, in the order they are added: a few looked through, more (a
// hostile table can give a name one per pattern) counted in a set.
class UniqueTypes {
  public:
    explicit UniqueTypes(std::vector<TypeTable::Index>& types) : types(types) { types.clear(); }
    void add(TypeTable::Index type) {
        if (!seen) {
            if (std::find(types.begin(), types.end(), type) != types.end()) {
                return;
            }
            types.push_back(type);
            if (types.size() > kFew) {
                seen = std::make_unique<FlatSet<TypeTable::Index, TableGraph::NodeHash>>(TypeTable::kNone);
                for (const TypeTable::Index added : types) {
                    seen->insert(added);
                }
            }
            return;
        }
        if (seen->insert(type)) {
            types.push_back(type);
        }
    }

  private:
    static constexpr std::size_t kFew = 16;
    std::vector<TypeTable::Index>& types;
    // Made once needed, on the heap: in an optional, GCC's optimiser warns that
    // the set may be used uninitialized.
    std::unique_ptr<FlatSet<TypeTable::Index, TableGraph::NodeHash>> seen;
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_UNIQUE_TYPES_H
