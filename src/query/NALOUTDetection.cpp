// SPDX-License-Identifier: MIT
// Detection by content over a compiled table: the checking order of the platform's
// MIME database as GIO's g_content_type_guess applies it, the name first and the
// data when the name does not settle it, then what content alone tells beyond it.
#include "query/NALOUTDetection.h"

#include <algorithm>

#include "base/NALOUTOpenTable.h"
#include "detect/NALOUTTextEncoding.h"
#include "query/NALOUTFileNames.h"
#include "query/NALOUTRefinement.h"
#include "query/NALOUTSniffing.h"
#include "query/NALOUTTypeHierarchy.h"
#include "query/NALOUTUniqueTypes.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

using namespace format;

namespace {

constexpr std::string_view kZeroSize = "application/x-zerosize";
constexpr std::string_view kDirectory = "inode/directory";
constexpr std::string_view kDesktopEntry = "application/x-desktop";

// A magic match of this priority or more outranks the name's types, as GIO
// decides.
constexpr std::int32_t kDecisivePriority = 80;

// One of the types a name gives, as detection weighs them: the type, the MIME
// type its pattern named (a string of the table; kNone for a declared
// extension: the type's own), and whether it is only a hint (a declared
// extension no package's pattern has).
struct Candidate {
    TypeTable::Index type;
    std::uint32_t mimeString;
    bool hint;
};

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

// The MIME type of a type chosen by name: the one its pattern named, else its
// own preferred one, else that of its nearest supertype that has one.
std::string mimeTypeOfCandidate(const TypeTable& table, const Candidate& candidate) {
    if (candidate.mimeString != kNone) {
        return std::string(table.str(candidate.mimeString));
    }
    const std::string_view own = preferredMimeTypeOf(table, candidate.type);
    if (!own.empty()) {
        return std::string(own);
    }
    for (const std::string& ancestor : supertypes(TableGraph(table), candidate.type, table.idOf(candidate.type))) {
        const TypeTable::Index stored = table.find(ancestor);
        const std::string_view preferred =
            stored == TypeTable::kNone ? std::string_view() : preferredMimeTypeOf(table, stored);
        if (!preferred.empty()) {
            return std::string(preferred);
        }
    }
    return std::string();
}

// One detection: what it was given, what it found on the way, its answer.
class Detection {
  public:
    Detection(const TypeTable& table, std::string_view name, const ByteSource& source, EmptyData empty,
              ContentAnswer& answer)
        : table(table), name(name), source(source), empty(empty), answer(answer) {}

    // The checking order.
    void run() {
        // GIO: a name ending in '/' is a directory's, whatever the data, not sure.
        if (!name.empty() && name.back() == '/') {
            answerWith(kDirectory, TypeTable::kNone, false);
            return;
        }
        // shared-mime-info's specification, "Recommended checking order": the
        // name's patterns first, ranked as GIO ranks them for a guess
        // (NameRanking::AsThePlatformDetects).
        collectCandidates();
        // An empty buffer is application/x-zerosize, as GIO guesses it, unless
        // the name settles it; an empty file says nothing of itself: the name's
        // first type, else text/plain.
        if (source.size == 0) {
            answerEmpty();
            return;
        }
        // shared-mime-info's specification: a name of one type settles it, whatever the data
        // holds (GIO does not read the data then). A hint does not.
        if (candidates.size() == 1 && !candidates[0].hint) {
            answerByName(0, true);
            return;
        }
        // shared-mime-info's specification: the data, by the magic rules (priority first) and
        // root-XML rules; GIO: text or binary by GLib's test where no rule names
        // it.
        sniffed = sniff(table, source.data, source.size);
        sniffedData = true;
        // GIO: content alone never makes a named file a desktop entry, which runs
        // programs and must not hide under another name; it is text then, of the
        // priority of the rule that found it.
        if (!name.empty() && sniffed.byRule() && sniffed.mimeTypeIn(table) == kDesktopEntry) {
            Sniffed text;
            text.fallback = kTextPlain;
            text.priority = sniffed.priority;
            text.spent = sniffed.spent;
            sniffed = text;
        }
        if (candidates.empty()) {
            answerBySniffing(true);
            return;
        }
        // GIO: magic of priority 80 or more outranks the name's types.
        if (sniffed.priority >= kDecisivePriority) {
            answerBySniffing(true);
            return;
        }
        const std::size_t conforming = firstConformingToData();
        // The shipped declarations' hints (their extensions that no package's
        // pattern has, weighed as the weakest): what the data is, by a rule, as
        // text or as binary that nothing names (GIO: application/octet-stream, not
        // sure), wins over a hint that is not that or below it; the hints follow.
        if (std::all_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.hint; })) {
            if (conforming < candidates.size()) {
                answerByName(conforming, true);
            } else {
                answerBySniffing(true);
            }
            return;
        }
        // shared-mime-info's specification: the first of the name's types that is the data's
        // type or a subtype of it (GIO: every text/* type is one of text/plain).
        if (conforming < candidates.size()) {
            answerByName(conforming, true);
            return;
        }
        // GIO: else the name's first type, not sure of it.
        answerByName(0, false);
    }

  private:
    // The name's types, best first: one per MIME type its patterns give (a
    // declared extension stands for its type's own, unless the type has a
    // package's pattern among them).
    void collectCandidates() {
        // Kept from one call to the next on a thread: no allocation for the matches.
        thread_local std::vector<NameMatch> matches;
        candidates.clear();
        if (name.empty()) {
            return;
        }
        bestNameMatches(table, name, matches, NameRanking::AsThePlatformDetects);
        // Where the candidates are, by type and by (type, MIME type): a name that a
        // forged package gives thousands of types is still sorted out in linear time.
        const auto pairKey = [](TypeTable::Index type, std::uint32_t mimeString) {
            return std::uint64_t(type) << 32 | mimeString;
        };
        constexpr std::size_t kNoCandidate = ~std::size_t(0);
        FlatMap<std::uint64_t, std::size_t> byPair(~std::uint64_t(0), kNoCandidate, matches.size());
        FlatMap<TypeTable::Index, std::size_t, TableGraph::NodeHash> byType(TypeTable::kNone, kNoCandidate,
                                                                            matches.size());
        for (const NameMatch& match : matches) {
            const std::uint32_t mimeString = match.fromPackage() ? match.mimeType() : kNone;
            // The type's MIME type from this pattern, or (a declared extension) the
            // type in any form, is there already.
            if ((mimeString == kNone ? byType.find(match.type) : byPair.find(pairKey(match.type, mimeString))) !=
                kNoCandidate) {
                continue;
            }
            // A declared extension's candidate takes the first package pattern's MIME type.
            const std::size_t declaredOnly = byPair.find(pairKey(match.type, kNone));
            if (declaredOnly != kNoCandidate && candidates[declaredOnly].mimeString == kNone) {
                candidates[declaredOnly].mimeString = mimeString;
                candidates[declaredOnly].hint = false;
                byPair.add(pairKey(match.type, mimeString), declaredOnly);
                continue;
            }
            byPair.add(pairKey(match.type, mimeString), candidates.size());
            byType.add(match.type, candidates.size());
            candidates.push_back(Candidate{match.type, mimeString, match.hint});
        }
        // A hostile table can leave the thread's buffer large: not kept.
        if (matches.capacity() > 4096) {
            std::vector<NameMatch>().swap(matches);
        }
        dropDeclaredSupertypes();
    }

    // A declared extension in a run of the packages' patterns, for a type that one
    // of those patterns' types conforms to, adds nothing GIO would see: the
    // platform names a kind of it for the name (the shipped Python script type's
    // .pyi, the platform's Python stub files). Looked for among the first few
    // candidates only, which is where real names have them.
    void dropDeclaredSupertypes() {
        constexpr std::size_t kLooked = 16;
        const std::size_t looked = std::min(candidates.size(), kLooked);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Candidate& candidate = candidates[i];
            bool redundant = false;
            if (i < looked && candidate.mimeString == kNone && !candidate.hint) {
                for (std::size_t j = 0; j < looked && !redundant; ++j) {
                    redundant = candidates[j].mimeString != kNone && candidates[j].type != candidate.type &&
                                isOrConformsTo(table, candidates[j].type, candidate.type);
                }
            }
            if (!redundant) {
                candidates[kept++] = candidate;
            }
        }
        candidates.resize(kept);
    }

    void answerEmpty() {
        if (empty == EmptyData::SaysNothing && !candidates.empty()) {
            answerByName(0, candidates.size() == 1);
        } else if (empty == EmptyData::IsZeroSize && candidates.size() == 1 && !candidates[0].hint) {
            answerByName(0, true);
        } else if (empty == EmptyData::SaysNothing) {
            answerWith(kTextPlain, TypeTable::kNone, false);
        } else {
            answerWith(kZeroSize, TypeTable::kNone, true);
        }
    }

    // A candidate's MIME type as the table holds it: its pattern's, else its type's
    // own preferred one (empty for none).
    std::string_view ownMimeTypeOf(const Candidate& candidate) const {
        return candidate.mimeString != kNone ? table.str(candidate.mimeString)
                                             : preferredMimeTypeOf(table, candidate.type);
    }

    // The data's own type, to compare the name's with: the rule's, else the first
    // that claims its MIME type.
    TypeTable::Index typeOfData() const {
        if (sniffed.type != TypeTable::kNone) {
            return sniffed.type;
        }
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        if (!table.findMimeType(sniffed.mimeTypeIn(table), first, count) || count == 0) {
            return TypeTable::kNone;
        }
        return table.typeIndex(table.listAt(first, 0));
    }

    // The first candidate that is the data's type or conforms to it, or
    // candidates.size(). Binary data that no rule names says nothing to compare
    // with. Text is text/plain, and every text/* type, and what conforms to one,
    // is one of it (GIO's rule). Where several types claim text/plain, a type
    // under another claimant than the first counts only when no candidate is
    // under the first: of several claimants the first decides.
    std::size_t firstConformingToData() const {
        if (!sniffed.byRule() && sniffed.fallback != kTextPlain) {
            return candidates.size();
        }
        const TypeTable::Index ofData = typeOfData();
        const auto isData = [ofData](TypeTable::Index type) { return type == ofData; };
        const auto candidateIsData = [ofData](const Candidate& c) { return c.type == ofData; };
        if (sniffed.mimeTypeIn(table) != kTextPlain) {
            return ofData == TypeTable::kNone ? candidates.size() : firstCandidateReaching(isData, candidateIsData);
        }
        const auto otherText = [](std::string_view mimeType) {
            return mimeType.substr(0, 5) == "text/" && mimeType != kTextPlain;
        };
        const TypeTable::Index textRoot = table.find(kTextRoot);
        const std::size_t found = firstCandidateReaching(
            [&](TypeTable::Index type) {
                return type == ofData || (textRoot != TypeTable::kNone && type == textRoot) ||
                       otherText(preferredMimeTypeOf(table, type));
            },
            [&](const Candidate& c) { return c.type == ofData || otherText(ownMimeTypeOf(c)); });
        if (found < candidates.size()) {
            return found;
        }
        return firstCandidateReaching(
            [this](TypeTable::Index type) { return preferredMimeTypeOf(table, type) == kTextPlain; },
            [this](const Candidate& c) { return ownMimeTypeOf(c) == kTextPlain; });
    }

    // The first candidate that `candidateIsTarget` (by its pattern's MIME type,
    // where a type has several), or whose type reaches one that `isTarget`
    // through its supertypes; else candidates.size(). One set of the types visited serves every walk: a type
    // an earlier walk reached without finding a target cannot lead to one, so
    // each stored type is visited once in all, however many candidates there are.
    template <typename IsTarget, typename CandidateIsTarget>
    std::size_t firstCandidateReaching(IsTarget isTarget, CandidateIsTarget candidateIsTarget) const {
        FlatSet<TypeTable::Index, TableGraph::NodeHash> visited(TypeTable::kNone);
        std::vector<TypeTable::Index> pending;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const TypeTable::Index candidate = candidates[i].type;
            if (candidateIsTarget(candidates[i])) {
                return i;
            }
            if (!visited.insert(candidate)) {
                continue;
            }
            pending.assign(1, candidate);
            while (!pending.empty()) {
                const TypeTable::Index type = pending.back();
                pending.pop_back();
                const std::size_t parents = table.parentCount(type);
                for (std::size_t p = 0; p < parents; ++p) {
                    const TypeTable::Index parent = table.parentNode(type, p);
                    if (parent == TypeTable::kNone) {
                        continue;
                    }
                    if (isTarget(parent)) {
                        return i;
                    }
                    if (visited.insert(parent)) {
                        pending.push_back(parent);
                    }
                }
            }
        }
        return candidates.size();
    }

    // The candidate at `chosen`, first; the name's other types after it. Its MIME
    // type: the data's, where the data is of the chosen type itself (a type of
    // several MIME types answers the one the content matched), else its pattern's.
    void answerByName(std::size_t chosen, bool certain) {
        const Candidate& candidate = candidates[chosen];
        UniqueTypes types(answer.types);
        types.add(candidate.type);
        for (const Candidate& other : candidates) {
            types.add(other.type);
        }
        const bool dataOfTheType = sniffedData && sniffed.byRule() && sniffed.type == candidate.type;
        answer.mimeType =
            dataOfTheType ? std::string(sniffed.mimeTypeIn(table)) : mimeTypeOfCandidate(table, candidate);
        answer.certain = certain && !sniffed.spent;
    }

    // What the data said, refined by its root-XML rule (shared-mime-info's
    // specification; GIO reads none) or by what content alone tells beyond the
    // platform's rules; then the name's types. Binary data that no rule names is
    // not sure of itself.
    void answerBySniffing(bool certain) {
        if (sniffed.rootType != TypeTable::kNone) {
            answerWith(table.str(sniffed.rootMimeString), sniffed.rootType, certain);
            return;
        }
        const std::string_view platform = sniffed.mimeTypeIn(table);
        Refined refined;
        // Nor does what content alone tells make a named file a desktop entry.
        if (refine(table, source, platform, typeOfData(), refined) &&
            (name.empty() || refined.mimeType != kDesktopEntry)) {
            answerWith(refined.mimeType, refined.type, certain);
            return;
        }
        answerWith(platform, sniffed.type, certain && (sniffed.byRule() || platform == kTextPlain));
    }

    // mimeType, its own type first where it is known, then the types that claim
    // it, then the name's.
    void answerWith(std::string_view mimeType, TypeTable::Index type, bool certain) {
        UniqueTypes types(answer.types);
        if (type != TypeTable::kNone) {
            types.add(type);
        }
        answer.mimeType.assign(mimeType.data(), mimeType.size());
        addTypesOfMimeType(table, answer.mimeType, types);
        for (const Candidate& candidate : candidates) {
            types.add(candidate.type);
        }
        answer.certain = certain && !sniffed.spent;
    }

    const TypeTable& table;
    std::string_view name;
    const ByteSource& source;
    EmptyData empty;
    ContentAnswer& answer;
    std::vector<Candidate> candidates;
    Sniffed sniffed;
    bool sniffedData = false;
};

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
    answer.certain = true;
}

void contentTypesOf(const TypeTable& table, std::string_view name, const ByteSource& source, EmptyData empty,
                    bool encoding, ContentAnswer& answer) {
    // What a file's detection would read of the same bytes, no more.
    ByteSource looked = source;
    looked.size = std::min(source.size, contentBytesWanted(table));
    Detection(table, name, looked, empty, answer).run();
    // The encoding over libmagic's window, which may reach past what detection reads.
    if (encoding) {
        answer.encoding = textEncoding(source.data, std::min(source.size, kEncodingWindow));
    }
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
