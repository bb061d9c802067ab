// SPDX-License-Identifier: MIT
// The platform's rules over data: magic by priority within a budget, root-XML,
// text or binary.
#include "query/NALOUTSniffing.h"

#include <optional>
#include <vector>

#include "base/NALOUTOpenTable.h"
#include "detect/NALOUTTextTest.h"
#include "detect/NALOUTXmlRoot.h"
#include "query/NALOUTFileNames.h"
#include "query/NALOUTMagicMatching.h"
#include "query/NALOUTTypeHierarchy.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

using namespace format;

namespace {

// One rule's matches as magicMatches reads them, each read checked.
class TableMagicMatches {
  public:
    TableMagicMatches(const TypeTable& table, std::uint32_t first, std::uint32_t count)
        : table(table), first(first), matchCount(count) {}
    std::size_t count() const { return matchCount; }
    MagicMatchView match(std::size_t i) const {
        const unsigned char* entry = table.record(kMagicMatches, std::size_t(first) + i);
        const auto at = [entry](unsigned field) { return TypeTable::at(entry, field); };
        return MagicMatchView{at(MagicMatchRecord::kOffset),           at(MagicMatchRecord::kRangeLength),
                              at(MagicMatchRecord::kWordSize),         at(MagicMatchRecord::kSubtreeSize),
                              table.str(at(MagicMatchRecord::kValue)), table.str(at(MagicMatchRecord::kMask))};
    }

  private:
    const TypeTable& table;
    std::uint32_t first;
    std::uint32_t matchCount;
};

// The first magic rule that matches, in the table's order. The rules' runs of
// matches follow one another, so that every match is read at most once however
// a forged table links them.
std::optional<TypeTable::MagicRule> firstMagicMatch(const TypeTable& table, const unsigned char* data, std::size_t size,
                                                    bool& spent) {
    const std::size_t rules = table.count(kMagicRules);
    std::uint64_t expectedFirst = 0;
    std::uint64_t budget = kMagicCompareBudget;
    for (std::size_t i = 0; i < rules; ++i) {
        const TypeTable::MagicRule rule = table.magicRule(i);
        if (rule.matchesFirst != expectedFirst || rule.matchesCount == 0 ||
            expectedFirst + rule.matchesCount > table.count(kMagicMatches)) {
            throw DamagedTable();
        }
        expectedFirst += rule.matchesCount;
        if (rule.priority == 0) {
            break;  // the rest are of priority 0 too, which GIO never answers
        }
        if (magicMatches(
                TableMagicMatches(table, rule.matchesFirst, rule.matchesCount), data, size,
                [] { throw DamagedTable(); }, budget)) {
            return rule;
        }
        if (budget == 0) {
            spent = true;
            break;  // the rules after it are not tried
        }
    }
    return std::nullopt;
}

// The root-XML rule of the data's document element: one naming its local name
// before one for any name in its namespace.
std::optional<TypeTable::RootXml> rootXmlMatch(const TypeTable& table, const unsigned char* data, std::size_t size) {
    const std::size_t rules = table.count(kRootXml);
    if (rules == 0) {
        return std::nullopt;
    }
    const std::optional<XmlDocumentElement> element =
        xmlDocumentElement(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!element) {
        return std::nullopt;
    }
    std::optional<TypeTable::RootXml> anyName;
    for (std::size_t i = 0; i < rules; ++i) {
        const TypeTable::RootXml rule = table.rootXml(i);
        if (rule.namespaceURI != element->namespaceURI) {
            continue;
        }
        if (rule.localName == element->localName) {
            return rule;
        }
        if (rule.localName.empty() && !anyName) {
            anyName = rule;
        }
    }
    return anyName;
}

// Whether `type` is the platform's answer or below it: under the magic's type;
// under text/plain, as GIO counts it (every text/* type is one of it), for text;
// anything, for binary data.
bool refinesPlatformAnswer(const TypeTable& table, TypeTable::Index type, const Sniffed& platform) {
    if (platform.byRule()) {
        return platform.type != TypeTable::kNone && isOrConformsTo(table, type, platform.type);
    }
    if (platform.fallback != kTextPlain) {
        return true;
    }
    return isTextType(table, type);
}

}  // namespace

bool isTextType(const TypeTable& table, TypeTable::Index type) {
    const TypeTable::Index textRoot = table.find(kTextRoot);
    FlatSet<TypeTable::Index, TableGraph::NodeHash> visited(TypeTable::kNone);
    std::vector<TypeTable::Index> pending{type};
    visited.insert(type);
    while (!pending.empty()) {
        const TypeTable::Index at = pending.back();
        pending.pop_back();
        if (at == textRoot || preferredMimeTypeOf(table, at).substr(0, 5) == "text/") {
            return true;
        }
        const std::size_t parents = table.parentCount(at);
        for (std::size_t p = 0; p < parents; ++p) {
            const TypeTable::Index parent = table.parentNode(at, p);
            if (parent != TypeTable::kNone && visited.insert(parent)) {
                pending.push_back(parent);
            }
        }
    }
    return false;
}

bool isOrConformsTo(const TypeTable& table, TypeTable::Index type, TypeTable::Index ancestor) {
    return type == ancestor || reachesParent(TableGraph(table), type, table.idOf(ancestor));
}

Sniffed sniff(const TypeTable& table, const unsigned char* data, std::size_t size) {
    Sniffed sniffed;
    const std::optional<TypeTable::MagicRule> magic = firstMagicMatch(table, data, size, sniffed.spent);
    if (magic) {
        sniffed.type = magic->type;
        sniffed.mimeString = magic->mimeType;
        sniffed.priority = magic->priority;
    }
    if (!magic) {
        sniffed.fallback = looksLikeText(data, size) ? kTextPlain : kOctetStream;
    }
    // GIO's guess reads no root-XML rules; one refines what the platform says
    // (the magic's type, or text) to a subtype of it, and nothing else.
    const std::optional<TypeTable::RootXml> root = rootXmlMatch(table, data, size);
    if (root && root->type != TypeTable::kNone && refinesPlatformAnswer(table, root->type, sniffed)) {
        sniffed.rootType = root->type;
        sniffed.rootMimeString = root->mimeType;
    }
    return sniffed;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
