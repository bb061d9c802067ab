// SPDX-License-Identifier: MIT
// graph: the conformance hierarchy in Graphviz's DOT language.
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"

namespace uttype {
namespace {

// How a node is drawn.
enum class NodeKind {
    Drawn,       // a type of the set drawn: its identifier and own extensions
    Outside,     // a declared parent outside that set: its identifier, in grey
    Undeclared,  // a parent that no source declares: its identifier, dashed
};

// A control byte as C writes it in a string.
std::string controlEscape(unsigned char byte) {
    switch (byte) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default: {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            return hex;
        }
    }
}

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

// Text inside a DOT string: a quote and a backslash escaped by a backslash, and a
// control byte written as its C escape behind controlPrefix (so that it stays on
// one line), everything else as it is.
std::string dotEscaped(const std::string& text, const char* controlPrefix) {
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (isControl(byte)) {
            escaped += controlPrefix + controlEscape(byte);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A node's name as a DOT string. DOT keeps every backslash of a name but the one
// before a quote, so doubling backslashes and writing control bytes as escapes
// keeps different identifiers different names, each on one line.
std::string quotedName(const std::string& id) {
    return '"' + dotEscaped(id, "") + '"';
}

// Text shown in a label, for a DOT string. Labels give backslashes a meaning
// ("\n" breaks the line, "\N" is the node's name), so a backslash is doubled to
// show as itself, and a control byte is shown as its C escape (its backslash
// doubled too).
std::string labelText(const std::string& text) {
    return dotEscaped(text, "\\");
}

void printNode(const NALOUTTypeDatabase& types, const std::string& id, NodeKind kind) {
    std::cout << "  " << quotedName(id) << " [label=\"" << labelText(id);
    switch (kind) {
        case NodeKind::Drawn: {
            const std::string exts = ownExtensions(types, id);
            if (!exts.empty()) {
                std::cout << "\\n" << labelText(exts);
            }
            std::cout << "\"];\n";
            break;
        }
        case NodeKind::Outside:
            std::cout << "\", color=gray50, fontcolor=gray50];\n";
            break;
        case NodeKind::Undeclared:
            std::cout << "\", style=dashed];\n";
            break;
    }
}

// The known TYPE operands and every type below them (each unknown one reported),
// or without operands every stored type.
std::set<std::string> typesToDraw(const Invocation& call, int& status) {
    std::set<std::string> drawn;
    if (call.operands.empty()) {
        const std::vector<std::string> ids = call.types->getIdentifiers();
        return std::set<std::string>(ids.begin(), ids.end());
    }
    std::vector<std::string> pending;
    for (const std::string& id : call.operands) {
        if (!call.types->hasType(id)) {
            reportUnknownType(id);
            status = kExitNo;
        } else if (drawn.insert(id).second) {
            pending.push_back(id);
        }
    }
    while (!pending.empty()) {
        const std::string id = pending.back();
        pending.pop_back();
        for (const std::string& subtype : call.types->getSubtypes(id)) {
            if (drawn.insert(subtype).second) {
                pending.push_back(subtype);
            }
        }
    }
    return drawn;
}

const char* kindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::Drawn:
            return "type";
        case NodeKind::Outside:
            return "outside";
        case NodeKind::Undeclared:
            return "undeclared";
    }
    return "type";
}

// What a node and an edge are, as one DOT statement or as one JSON entry of the
// document, written as they come.
class GraphPrinter {
  public:
    explicit GraphPrinter(const Invocation& call) : call(call) {
        if (call.json) {
            std::cout << "{\"nodes\":[";
        } else {
            std::cout << "digraph conformance {\n"
                      << "  rankdir=RL;\n"
                      << "  node [shape=box, fontname=\"Helvetica\"];\n";
        }
    }

    void node(const std::string& id, NodeKind kind) {
        if (!call.json) {
            printNode(*call.types, id, kind);
            return;
        }
        Json entry = {{"id", id}, {"kind", kindName(kind)}};
        if (kind == NodeKind::Drawn) {
            entry["exts"] = ownExtensionList(*call.types, id);
        }
        std::cout << (first ? "" : ",") << jsonText(entry);
        first = false;
    }

    void edgesFollow() {
        if (call.json) {
            std::cout << "],\"edges\":[";
            first = true;
        }
    }

    void edge(const std::string& from, const std::string& to, NodeKind toKind) {
        if (!call.json) {
            std::cout << "  " << quotedName(from) << " -> " << quotedName(to);
            std::cout << (toKind == NodeKind::Undeclared ? " [style=dashed];\n" : ";\n");
            return;
        }
        std::cout << (first ? "" : ",") << jsonText(Json{{"from", from}, {"to", to}});
        first = false;
    }

    void finish() { std::cout << (call.json ? "]}\n" : "}\n"); }

  private:
    const Invocation& call;
    bool first = true;
};

}  // namespace

// A digraph with the general types on the left (hierarchies of types are wide
// rather than deep): a node per type drawn, and one per parent outside the set
// drawn (not followed further, so the picture holds the set and one step above
// it); then an edge from each type drawn to each type it conforms to, once however
// often its list names it. Nodes in ascending identifier order, edges by their
// type's identifier, then in conformance order. As JSON, the same nodes and edges
// in the same order: {"nodes":[{"id","kind","exts"},...],"edges":[{"from","to"},...]}.
int runGraph(const Invocation& call) {
    int status = kExitOk;
    const std::set<std::string> drawn = typesToDraw(call, status);

    std::map<std::string, NodeKind> nodes;
    for (const std::string& id : drawn) {
        nodes.emplace(id, NodeKind::Drawn);
        for (const std::string& parent : call.types->getConformTo(id)) {
            if (drawn.count(parent) == 0) {
                nodes.emplace(parent, call.types->hasType(parent) ? NodeKind::Outside : NodeKind::Undeclared);
            }
        }
    }

    GraphPrinter printer(call);
    for (const auto& node : nodes) {
        printer.node(node.first, node.second);
    }
    printer.edgesFollow();
    for (const std::string& id : drawn) {
        std::set<std::string> linked;
        for (const std::string& parent : call.types->getConformTo(id)) {
            if (linked.insert(parent).second) {
                printer.edge(id, parent, nodes.at(parent));
            }
        }
    }
    printer.finish();
    return status;
}

}  // namespace uttype
