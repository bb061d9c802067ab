// SPDX-License-Identifier: MIT
// tree: the types conforming to a type, as an indented tree.
#include <cstddef>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"

namespace uttype {
namespace {

// Writes the tree's lines, or with --json its document in pieces: a tree with
// many paths has many lines, and neither form holds them all at once.
class TreePrinter {
  public:
    TreePrinter(const Invocation& call, const std::string& root) : call(call) {
        if (call.json) {
            std::cout << "{\"type\":" << jsonText(root) << ",\"known\":true,\"nodes\":[";
        }
    }

    // One line: two spaces per level, the identifier, its non-empty own
    // extensions in parentheses (none: no parentheses), and " [cycle]" for a type
    // already on the line's path. As JSON, {"id","level","exts","cycle"}.
    void line(std::size_t level, const std::string& id, bool cycle) {
        if (call.json) {
            const Json node = {
                {"id", id}, {"level", level}, {"exts", ownExtensionList(*call.types, id)}, {"cycle", cycle}};
            std::cout << (first ? "" : ",") << jsonText(node);
            first = false;
            return;
        }
        const std::string exts = ownExtensions(*call.types, id);
        std::cout << std::string(2 * level, ' ') << id;
        if (!exts.empty()) {
            std::cout << " (" << exts << ')';
        }
        std::cout << (cycle ? " [cycle]\n" : "\n");
    }

    void finish() {
        if (call.json) {
            std::cout << "]}\n";
        }
    }

  private:
    const Invocation& call;
    bool first = true;
};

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
        if (call.json) {
            printJson({{"type", root}, {"known", false}});
        }
        return kExitNo;
    }
    TreePrinter printer(call, root);
    printer.line(0, root, false);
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
        printer.line(level, id, cycle);
        if (!cycle && level < call.depth) {
            path.push_back({id, call.types->getSubtypes(id), 0});
            onPath.insert(id);
        }
    }
    printer.finish();
    return kExitOk;
}

}  // namespace uttype
