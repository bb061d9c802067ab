// SPDX-License-Identifier: MIT
// Detection by content over a compiled table: the checking order of the platform's
// MIME database, the name first, the data when the name does not settle it.
#include "query/NALOUTDetection.h"

#include <algorithm>
#include <optional>

#include "base/NALOUTOpenTable.h"
#include "base/NALOUTTagKeys.h"
#include "detect/NALOUTTextTest.h"
#include "detect/NALOUTXmlRoot.h"
#include "query/NALOUTFileNames.h"
#include "query/NALOUTMagicMatching.h"
#include "query/NALOUTTypeHierarchy.h"
#include "query/NALOUTUniqueTypes.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

using namespace format;

namespace {

constexpr std::string_view kTextPlain = "text/plain";
constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kZeroSize = "application/x-zerosize";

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

// What the data alone says.
struct Sniffed {
    TypeTable::Index type = TypeTable::kNone;  // kNone: the MIME type's own types answer
    std::uint32_t mimeString = TypeTable::kNone;
    std::string_view fallback;   // text/plain or application/octet-stream when no rule matched
    std::int32_t priority = -1;  // the magic rule's, -1 without one

    // The MIME type the data is: the rule's, or the fallback.
    std::string_view mimeTypeIn(const TypeTable& table) const {
        return fallback.empty() ? table.str(mimeString) : fallback;
    }
};

// A magic match of this priority or more wins over a name of several types that
// none is its type or a subtype of (as GIO decides).
constexpr std::int32_t kDecisivePriority = 80;

// The first magic rule that matches, in the table's order. The rules' runs of
// matches follow one another, so that every match is read at most once however
// a forged table links them.
std::optional<TypeTable::MagicRule> firstMagicMatch(const TypeTable& table, const unsigned char* data,
                                                    std::size_t size) {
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
        if (magicMatches(
                TableMagicMatches(table, rule.matchesFirst, rule.matchesCount), data, size,
                [] { throw DamagedTable(); }, budget)) {
            return rule;
        }
        if (budget == 0) {
            break;  // spent: the rules after it are not tried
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

// Whether type is `ancestor` or conforms to it.
bool isOrConformsTo(const TypeTable& table, TypeTable::Index type, TypeTable::Index ancestor) {
    return type == ancestor || reachesParent(TableGraph(table), type, table.idOf(ancestor));
}

Sniffed sniff(const TypeTable& table, const unsigned char* data, std::size_t size) {
    Sniffed sniffed;
    const std::optional<TypeTable::MagicRule> magic = firstMagicMatch(table, data, size);
    if (magic) {
        sniffed.type = magic->type;
        sniffed.mimeString = magic->mimeType;
        sniffed.priority = magic->priority;
    }
    const std::optional<TypeTable::RootXml> root = rootXmlMatch(table, data, size);
    if (root && (!magic || (magic->type != TypeTable::kNone && root->type != TypeTable::kNone &&
                            isOrConformsTo(table, root->type, magic->type)))) {
        sniffed.type = root->type;
        sniffed.mimeString = root->mimeType;
    }
    if (!magic && !root) {
        sniffed.fallback = looksLikeText(data, size) ? kTextPlain : kOctetStream;
    }
    return sniffed;
}

// The types that claim a MIME type, ascending, after those already given.
void addTypesOfMimeType(const TypeTable& table, std::string_view mimeType, UniqueTypes& types) {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    if (!table.findMimeType(mimeType, first, count)) {
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        types.add(table.typeIndex(table.listAt(first, i)));
    }
}

// The first of candidates that is ancestor or conforms to it, or candidates.size().
// One set of the types visited serves every walk: a type an earlier walk reached
// without finding ancestor cannot lead there, so each stored type is visited once
// in all, however many candidates there are.
std::size_t firstConformingTo(const TypeTable& table, const std::vector<TypeTable::Index>& candidates,
                              TypeTable::Index ancestor) {
    FlatSet<TypeTable::Index, TableGraph::NodeHash> visited(TypeTable::kNone);
    std::vector<TypeTable::Index> pending;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i] == ancestor) {
            return i;
        }
        if (!visited.insert(candidates[i])) {
            continue;
        }
        pending.assign(1, candidates[i]);
        while (!pending.empty()) {
            const TypeTable::Index type = pending.back();
            pending.pop_back();
            const std::size_t parents = table.parentCount(type);
            for (std::size_t p = 0; p < parents; ++p) {
                const TypeTable::Index parent = table.parentNode(type, p);
                if (parent == ancestor) {
                    return i;
                }
                if (parent != TypeTable::kNone && visited.insert(parent)) {
                    pending.push_back(parent);
                }
            }
        }
    }
    return candidates.size();
}

// The MIME type of a type chosen by name: its best match's, else its own
// preferred one, else that of its nearest supertype that has one.
std::string mimeTypeOfNamedType(const TypeTable& table, const std::vector<NameMatch>& matches, TypeTable::Index type) {
    std::string mimeType = mimeTypeOfMatches(table, matches, type);
    if (!mimeType.empty()) {
        return mimeType;
    }
    for (const std::string& ancestor : supertypes(TableGraph(table), type, table.idOf(type))) {
        const TypeTable::Index stored = table.find(ancestor);
        const std::string_view preferred =
            stored == TypeTable::kNone ? std::string_view() : preferredMimeTypeOf(table, stored);
        if (!preferred.empty()) {
            return std::string(preferred);
        }
    }
    return std::string();
}

}  // namespace

std::size_t contentBytesWanted(const TypeTable& table) {
    const std::uint64_t extent = table.magicExtent();
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(kContentReadLimit, std::max<std::uint64_t>(extent, kContentReadMinimum)));
}

void contentTypesOfMimeType(const TypeTable& table, std::string_view mimeType, ContentAnswer& answer) {
    UniqueTypes types(answer.types);
    addTypesOfMimeType(table, mimeType, types);
    answer.mimeType.assign(mimeType.data(), mimeType.size());
}

void contentTypesOf(const TypeTable& table, std::string_view name, const unsigned char* data, std::size_t size,
                    EmptyData empty, ContentAnswer& answer) {
    // What a file's detection would read of the same bytes, no more.
    size = std::min(size, contentBytesWanted(table));
    // Kept from one call to the next on a thread: no allocation for the matches.
    thread_local std::vector<NameMatch> matches;
    thread_local std::vector<TypeTable::Index> byName;
    matches.clear();
    if (!name.empty()) {
        bestNameMatches(table, name, matches, NameRanking::AsThePlatformDetects);
    }
    {
        UniqueTypes distinct(byName);
        for (const NameMatch& match : matches) {
            distinct.add(match.type);
        }
    }
    // The name's type at `chosen`, first; its other types after it.
    const auto answerByName = [&](std::size_t chosen) {
        UniqueTypes types(answer.types);
        types.add(byName[chosen]);
        for (const TypeTable::Index type : byName) {
            types.add(type);
        }
        answer.mimeType = mimeTypeOfNamedType(table, matches, byName[chosen]);
    };
    // What the data said, then the name's types.
    const auto answerBySniffing = [&](const Sniffed& sniffed) {
        UniqueTypes types(answer.types);
        if (sniffed.type != TypeTable::kNone) {
            types.add(sniffed.type);
        }
        answer.mimeType = std::string(sniffed.mimeTypeIn(table));
        addTypesOfMimeType(table, answer.mimeType, types);
        for (const TypeTable::Index type : byName) {
            types.add(type);
        }
    };
    if (byName.size() == 1 || (size == 0 && empty == EmptyData::SaysNothing && !byName.empty())) {
        answerByName(0);
        return;
    }
    Sniffed sniffed;
    if (size != 0) {
        sniffed = sniff(table, data, size);
    } else {
        sniffed.fallback = empty == EmptyData::SaysNothing ? kTextPlain : kZeroSize;
    }
    if (byName.empty() || sniffed.fallback == kZeroSize) {
        answerBySniffing(sniffed);
        return;
    }
    // The data's own type, to compare the name's with.
    TypeTable::Index ofData = sniffed.type;
    if (ofData == TypeTable::kNone) {
        thread_local std::vector<TypeTable::Index> claiming;
        UniqueTypes claimants(claiming);
        addTypesOfMimeType(table, sniffed.mimeTypeIn(table), claimants);
        ofData = claiming.empty() ? TypeTable::kNone : claiming.front();
    }
    const std::size_t conforming =
        ofData == TypeTable::kNone ? byName.size() : firstConformingTo(table, byName, ofData);
    if (conforming < byName.size()) {
        answerByName(conforming);
    } else if (sniffed.priority >= kDecisivePriority) {
        answerBySniffing(sniffed);
    } else {
        answerByName(0);
    }
    // A hostile table can leave the thread's buffers large: not kept.
    if (matches.capacity() > 4096) {
        std::vector<NameMatch>().swap(matches);
        std::vector<TypeTable::Index>().swap(byName);
    }
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
