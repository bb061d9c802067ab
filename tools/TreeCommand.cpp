// SPDX-License-Identifier: MIT
// tree: the types conforming to a type, as an indented tree.
#include <cstddef>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"

namespace uttype {
namespace {

// One line: two spaces per level, the identifier, its non-empty own extensions
// in parentheses (none: no parentheses), and " [cycle]" for a type already on
// the line's path.
void printTreeLine(const NALOUTTypeDatabase& types, std::size_t level, const std::string& id, bool cycle) {
    std::cout << std::string(2 * level, ' ') << id;
    const std::string exts = ownExtensions(types, id);
    if (!exts.empty()) {
        std::cout << " (" << exts << ')';
    }
    std::cout << (cycle ? " [cycle]\n" : "\n");
}

// A type whose subtypes are being printed, and the next of them.
struct Level {
    std::string id;
    std::vector<std::string> subtypes;
    std::size_t next;
};

}  // namespace

// TYPE, then depth first its direct subtypes, ascending, each followed by its own,
// so that a type reached along several paths gets a line per path. A type already
// on the path from TYPE is marked and not followed, which ends every cycle. The
// walk keeps its own stack: a deep chain of types cannot exhaust the call stack.
int runTree(const Invocation& call) {
    const std::string& root = call.operands[0];
    if (!call.types->hasType(root)) {
        reportUnknownType(root);
        return kExitNo;
    }
    printTreeLine(*call.types, 0, root, false);
    std::vector<Level> path;
    std::set<std::string> onPath;
    if (call.depth > 0) {
        path.push_back({root, call.types->getSubtypes(root), 0});
        onPath.insert(root);
    }
    // Output that fails stops the walk: a hierarchy with many paths could
    // otherwise write for a long time into nowhere.
    while (!path.empty() && std::cout) {
        Level& parent = path.back();
        if (parent.next == parent.subtypes.size()) {
            onPath.erase(parent.id);
            path.pop_back();
            continue;
        }
        const std::string id = parent.subtypes[parent.next++];
        const std::size_t level = path.size();
        const bool cycle = onPath.count(id) != 0;
        printTreeLine(*call.types, level, id, cycle);
        if (!cycle && level < call.depth) {
            path.push_back({id, call.types->getSubtypes(id), 0});
            onPath.insert(id);
        }
    }
    return kExitOk;
}

}  // namespace uttype
