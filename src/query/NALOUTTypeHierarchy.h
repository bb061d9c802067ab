// SPDX-License-Identifier: MIT
// The walks over the conformance graph, written once for any graph of linked types:
// the extension collection, the extension set, conformance, supertypes and
// subtypes. Each walk keeps its own stack (a deep chain cannot exhaust the call
// stack) and its bookkeeping in FlatSet.
//
// A Graph names its types by a small copyable Node (an address or an index) and
// offers:
//   using Node; using NodeHash; static constexpr Node kNoNode;
//   forEachOwnExtension(node, f)   f(std::string_view) for each own extension, in order
//   childCount(node), child(node, i)        the types linked beneath node, in link order
//   parentCount(node), parentName(node, i)  its conformance list, in order
//   parentNode(node, i)                     the stored type that entry names, or kNoNode
//   idOf(node)                              its identifier, as a std::string
//   forEachNode(f)                          f(node) for every stored type, ascending
#ifndef NALOUT_TYPE_HIERARCHY_H
#define NALOUT_TYPE_HIERARCHY_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "NALOUTType.h"
#include "base/NALOUTOpenTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The extension collection of start: its own extensions in order, then each child's
// whole collection, child by child, depth first, pre-order. An own extension is
// always separated from what precedes it, even when empty; an empty child
// collection adds nothing, not even a separator. A child already on the current
// descent path is skipped, so a cycle cannot recurse without end.
//
// Into one buffer: each type's part of it begins at its frame's `start`, so a
// type's "result so far" is empty exactly when the buffer has not grown past it. A
// child is given a separating space up front; the space is taken back when the
// child's collection turns out empty.
template <typename Graph>
std::string extensionCollection(const Graph& graph, typename Graph::Node start) {
    using Node = typename Graph::Node;
    struct Frame {
        Node node;
        std::size_t nextChild;
        std::size_t children;  // read once, when entered
        std::size_t start;
        bool separated;
    };

    std::string result;
    std::vector<Frame> stack;
    FlatSet<Node, typename Graph::NodeHash> onPath(Graph::kNoNode);

    auto enter = [&](Node node, bool separated) {
        const std::size_t begin = result.size();
        graph.forEachOwnExtension(node, [&](std::string_view ext) {
            if (result.size() != begin) {
                result += ' ';
            }
            result += ext;
        });
        stack.push_back(Frame{node, 0, graph.childCount(node), begin, separated});
    };

    onPath.insert(start);
    enter(start, false);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextChild == top.children) {
            const Frame done = top;
            onPath.erase(done.node);
            stack.pop_back();
            if (done.separated && result.size() == done.start) {
                result.pop_back();
            }
            continue;
        }
        const Node child = graph.child(top.node, top.nextChild++);
        if (!onPath.insert(child)) {
            continue;
        }
        const bool separate = result.size() != top.start;
        if (separate) {
            result += ' ';
        }
        enter(child, separate);
    }
    return result;
}

// The collection's walk with each type visited once instead of once per path. Its
// words are the collection's own in the same order, less repeats and empty words
// (an extension holding spaces gives each of its words): a type skipped here has
// been visited before, and everything below it as well (it had been left, not
// merely entered, or it would be on the path, where the collection skips it too),
// so all it would add are words already given.
template <typename Graph>
std::vector<std::string> extensionSet(const Graph& graph, typename Graph::Node start) {
    using Node = typename Graph::Node;
    struct Frame {
        Node node;
        std::size_t nextChild;
        std::size_t children;
    };

    std::vector<std::string> result;
    // Views into the graph's extensions, which outlive the call.
    FlatSet<std::string_view, TextHash> given{std::string_view()};
    FlatSet<Node, typename Graph::NodeHash> visited{Graph::kNoNode};
    std::vector<Frame> stack;

    auto enter = [&](Node node) {
        graph.forEachOwnExtension(node, [&](std::string_view text) {
            for (std::size_t begin = 0; begin <= text.size();) {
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
        });
        stack.push_back(Frame{node, 0, graph.childCount(node)});
    };

    visited.insert(start);
    enter(start);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextChild == top.children) {
            stack.pop_back();
            continue;
        }
        const Node child = graph.child(top.node, top.nextChild++);
        if (visited.insert(child)) {
            enter(child);
        }
    }
    return result;
}

// True when start names `parent` in its conformance list, or names a stored type
// that does, however deep. (Whether start is `parent` itself is the caller's
// question: it knows start's identifier.) Each stored type is visited once.
template <typename Graph>
bool reachesParent(const Graph& graph, typename Graph::Node start, std::string_view parent) {
    using Node = typename Graph::Node;
    // The common direct case needs no bookkeeping.
    const std::size_t direct = graph.parentCount(start);
    for (std::size_t i = 0; i < direct; ++i) {
        if (graph.parentName(start, i) == parent) {
            return true;
        }
    }
    if (direct == 0) {
        return false;
    }
    std::vector<Node> pending{start};
    FlatSet<Node, typename Graph::NodeHash> seen{Graph::kNoNode};
    seen.insert(start);
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        const std::size_t parents = graph.parentCount(node);
        for (std::size_t i = 0; i < parents; ++i) {
            if (graph.parentName(node, i) == parent) {
                return true;
            }
            const Node next = graph.parentNode(node, i);
            if (!(next == Graph::kNoNode) && seen.insert(next)) {
                pending.push_back(next);
            }
        }
    }
    return false;
}

// Every identifier start conforms to: its conformance list, then the lists of the
// stored types among them, and so on, breadth first, each identifier once, in the
// order the lists give them. Identifiers that are not stored lead no further;
// `startId` is never listed, even when a cycle leads back to it.
template <typename Graph>
std::vector<std::string> supertypes(const Graph& graph, typename Graph::Node start, std::string_view startId) {
    using Node = typename Graph::Node;
    std::vector<std::string> result;
    // The stored type of each listed identifier, beside it: the result is also the
    // queue, and each identifier is listed once, so each stored type has its
    // parents listed at most once, level by level. (Where a forged table names
    // one stored type by several identifiers, it is still expanded once.)
    std::vector<Node> nodes;
    FlatSet<std::string_view, TextHash> listed{std::string_view()};
    FlatSet<Node, typename Graph::NodeHash> expanded{Graph::kNoNode};
    listed.insert(startId);
    expanded.insert(start);
    auto listParents = [&](Node node) {
        const std::size_t parents = graph.parentCount(node);
        for (std::size_t i = 0; i < parents; ++i) {
            const std::string_view name = graph.parentName(node, i);
            if (listed.insert(name)) {
                result.emplace_back(name);
                nodes.push_back(graph.parentNode(node, i));
            }
        }
    };
    listParents(start);
    for (std::size_t next = 0; next < nodes.size(); ++next) {
        if (!(nodes[next] == Graph::kNoNode) && expanded.insert(nodes[next])) {
            listParents(nodes[next]);
        }
    }
    return result;
}

// The identifiers of the stored types that name `id` in their conformance lists,
// ascending, each once: for a stored type (node), the types linked beneath it;
// otherwise every list is asked, since nothing links beneath an undeclared name.
template <typename Graph>
std::vector<std::string> subtypes(const Graph& graph, typename Graph::Node node, std::string_view id) {
    using Node = typename Graph::Node;
    std::vector<std::string> result;
    if (!(node == Graph::kNoNode)) {
        const std::size_t children = graph.childCount(node);
        for (std::size_t i = 0; i < children; ++i) {
            result.push_back(graph.idOf(graph.child(node, i)));
        }
    } else {
        graph.forEachNode([&](Node candidate) {
            const std::size_t parents = graph.parentCount(candidate);
            for (std::size_t i = 0; i < parents; ++i) {
                if (graph.parentName(candidate, i) == id) {
                    result.push_back(graph.idOf(candidate));
                    return;
                }
            }
        });
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// The records linked beneath a record, by their children: what the record's own
// extension collection walks. Only the walks beneath a record (the collection, the
// extension set) may be asked of it.
class RecordGraph {
  public:
    using Node = const NALOUTType*;
    using NodeHash = AddressHash;
    static constexpr Node kNoNode = nullptr;

    template <typename Visit>
    void forEachOwnExtension(Node node, Visit visit) const {
        for (const std::string& ext : node->getOwnExts()) {
            visit(std::string_view(ext));
        }
    }
    std::size_t childCount(Node node) const { return node->getChildren().size(); }
    Node child(Node node, std::size_t index) const { return node->getChildren()[index]; }
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TYPE_HIERARCHY_H
