// SPDX-License-Identifier: MIT
// The MIME types read from shared-mime-info packages, as types of the registry: a
// MIME type a declared type claims maps to that type, whose declaration stays as
// it is; every other becomes a type of its own under a derived identifier, under
// its sub-class-of parents or, without any, under a root of the hierarchy. Beside
// the records: each MIME type's patterns, magic and root-XML rules under the
// identifier it maps to, and how every stored type is shown (translations, icons).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/NALOUTAscii.h"
#include "base/NALOUTGlob.h"
#include "base/NALOUTTagKeys.h"
#include "sources/NALOUTMimePackages.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

constexpr char kDerivedPrefix[] = "org.freedesktop.mime.";

std::string loweredCopy(std::string text) {
    lowerAsciiInPlace(text);
    return text;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The MIME types of all packages, merged by comparable name in reading order.
struct Merged {
    std::string type;
    std::vector<std::string> aliases;
    std::string comment;
    std::vector<MimeGlob> globs;
    std::vector<std::string> parents;  // comparable names
    // What only detection and display need, pointing into the entries (which
    // outlive the merge) rather than copied: the MIME database's translations alone
    // run to tens of thousands of strings.
    std::vector<const MimeMagic*> magic;
    std::vector<const MimeRootXml*> rootXml;
    std::vector<std::pair<const std::string*, const std::string*>> translations;  // (language, text)
    const std::string* icon = nullptr;
    const std::string* genericIcon = nullptr;
};

// A later package's translation replaces an earlier one of its language.
void mergeTranslations(const MimeInfoEntry& entry, Merged& into) {
    const bool first = into.translations.empty();
    for (const auto& translation : entry.translations) {
        auto same = into.translations.end();
        if (!first) {
            same = std::find_if(into.translations.begin(), into.translations.end(),
                                [&translation](const std::pair<const std::string*, const std::string*>& known) {
                                    return *known.first == translation.first;
                                });
        }
        if (same != into.translations.end()) {
            same->second = &translation.second;
        } else {
            into.translations.emplace_back(&translation.first, &translation.second);
        }
    }
}

void appendOnce(std::vector<std::string>& values, const std::string& value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) {
        values.push_back(value);
    }
}

// One pattern given twice to a type is one glob, as update-mime-database makes
// it: in the first's place and of its case-sensitivity, of the highest weight.
void mergeRepeatedPatterns(std::vector<MimeGlob>& globs) {
    if (globs.size() < 2) {
        return;
    }
    std::unordered_map<std::string_view, std::size_t> kept;
    std::size_t out = 0;
    for (std::size_t i = 0; i < globs.size(); ++i) {
        const auto found = kept.find(globs[i].pattern);
        if (found != kept.end()) {
            globs[found->second].weight = std::max(globs[found->second].weight, globs[i].weight);
            continue;
        }
        if (out != i) {
            globs[out] = std::move(globs[i]);
        }
        kept.emplace(globs[out].pattern, out);
        ++out;
    }
    globs.resize(out);
}

std::map<std::string, Merged> mergeEntries(const std::vector<MimeInfoEntry>& entries) {
    std::map<std::string, Merged> merged;
    std::uint32_t globsRead = 0;
    for (const MimeInfoEntry& entry : entries) {
        const std::string key = comparableMimeType(entry.type);
        if (key.empty()) {
            continue;
        }
        Merged& into = merged[key];
        if (into.type.empty()) {
            into.type = entry.type;
        }
        if (!entry.comment.empty()) {
            into.comment = entry.comment;
        }
        if (entry.deletesEarlierGlobs) {
            into.globs.clear();
        }
        for (MimeGlob glob : entry.globs) {
            glob.sourceRank = entry.sourceRank;
            glob.readingOrder = globsRead++;
            into.globs.push_back(std::move(glob));
        }
        if (entry.deletesEarlierMagic) {
            into.magic.clear();
        }
        for (const MimeMagic& magic : entry.magic) {
            into.magic.push_back(&magic);
        }
        for (const MimeRootXml& rule : entry.rootXml) {
            const bool known = std::any_of(into.rootXml.begin(), into.rootXml.end(), [&rule](const MimeRootXml* r) {
                return r->namespaceURI == rule.namespaceURI && r->localName == rule.localName;
            });
            if (!known) {
                into.rootXml.push_back(&rule);
            }
        }
        mergeTranslations(entry, into);
        if (!entry.icon.empty()) {
            into.icon = &entry.icon;
        }
        if (!entry.genericIcon.empty()) {
            into.genericIcon = &entry.genericIcon;
        }
        for (const std::string& alias : entry.aliases) {
            if (comparableMimeType(alias) != key) {
                appendOnce(into.aliases, alias);
            }
        }
        for (const std::string& parent : entry.parents) {
            const std::string name = comparableMimeType(parent);
            if (!name.empty()) {
                appendOnce(into.parents, name);
            }
        }
    }
    for (auto& entry : merged) {
        mergeRepeatedPatterns(entry.second.globs);
    }
    return merged;
}

// Where a MIME type without parents goes: text under text/plain; by media type
// under the roots the shipped declarations provide; everything else under
// application/octet-stream, or the data type.
struct Root {
    const char* mediaPrefix;
    const char* id;
};
constexpr Root kMediaRoots[] = {
    {"image/", "public.image"}, {"audio/", "public.audio"},           {"video/", "public.movie"},
    {"font/", "public.font"},   {"inode/directory", "public.folder"},
};

// A "*.ext" pattern whose ext holds no wildcard: an extension of the type.
bool simpleExtension(const std::string& pattern, std::string& ext) {
    if (pattern.size() < 3 || pattern[0] != '*' || pattern[1] != '.') {
        return false;
    }
    ext = pattern.substr(2);
    return !hasWildcard(ext);
}

}  // namespace

std::string defaultIconName(const std::string& mimeType) {
    std::string icon = mimeType;
    std::replace(icon.begin(), icon.end(), '/', '-');
    return icon;
}

std::string defaultGenericIconName(const std::string& mimeType) {
    return mimeType.substr(0, mimeType.find('/')) + "-x-generic";
}

std::string derivedIdentifier(const std::string& mimeType) {
    std::string name = comparableMimeType(mimeType);
    std::string id = kDerivedPrefix;
    bool inSubtype = false;
    for (unsigned char c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || (c == '.' && inSubtype);
        if (kept) {
            id += static_cast<char>(c);
        } else if (c == '/' && !inSubtype) {
            id += '.';
            inSubtype = true;
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "_%02X", c);
            id += escape;
        }
    }
    return id;
}

namespace {

// The MIME types of all packages on their way to records, in named steps: which
// name an alias stands for, which declared type claims a MIME type, the identifier
// of each, parents without cycles, and the root of a type without parents.
class MimeTypeMapping {
  public:
    MimeTypeMapping(const NALOUTTypeMap& declared, const std::vector<MimeInfoEntry>& entries)
        : types(declared), merged(mergeEntries(entries)) {
        leadAliasesToTheirTypes();
        collectClaims();
        assignIdentifiers();
        dropCycleClosingParents();
    }

    // The records of the MIME types no declared type claims, every pattern and every
    // rule of detection by content.
    NALOUTTypeMap derivedRecords(MimeTypeData& data);

    // How each of the stored types (declared and derived) is shown.
    void addAppearances(const NALOUTTypeMap& stored, MimeTypeData& data) const;

    // The claims of the `yielding` declared types that the packages give another
    // type, taken back: see addMimeTypes.
    void yieldClaims(NALOUTTypeMap& stored, const std::unordered_set<std::string>& yielding) const;

  private:
    // Aliases lead to the MIME type they name, unless a MIME type of their own.
    void leadAliasesToTheirTypes() {
        for (const auto& entry : merged) {
            for (const std::string& alias : entry.second.aliases) {
                const std::string name = comparableMimeType(alias);
                if (!name.empty() && merged.count(name) == 0) {
                    canonical.emplace(name, entry.first);
                }
            }
        }
    }

    const std::string& canonicalOf(const std::string& name) const {
        const auto found = canonical.find(name);
        return found == canonical.end() ? name : found->second;
    }

    // The declared types' claims, compared as getTypesForMimeType compares: the
    // first claiming identifier in ascending order.
    void collectClaims() {
        for (const auto& entry : types) {
            for (const std::string& declared : entry.second.getMimeTypes()) {
                const std::string name = comparableMimeType(declared);
                if (!name.empty()) {
                    claims.emplace(name, entry.first);
                }
            }
        }
    }

    // The claiming type's identifier (by the MIME type or one of its aliases), else
    // the derived one.
    void assignIdentifiers() {
        for (const auto& entry : merged) {
            auto found = claims.find(entry.first);
            for (std::size_t a = 0; found == claims.end() && a < entry.second.aliases.size(); ++a) {
                found = claims.find(comparableMimeType(entry.second.aliases[a]));
            }
            std::string id = found != claims.end() ? found->second : derivedIdentifier(entry.first);
            // A declaration stored under the derived identifier itself claims it too.
            claimed[entry.first] = found != claims.end() || types.count(id) != 0;
            idOf[entry.first] = std::move(id);
        }
    }

    // The merged MIME type a name stands for (through an alias too), or null.
    const Merged* mergedOf(const std::string& name) const {
        const auto found = merged.find(canonicalOf(comparableMimeType(name)));
        return found == merged.end() ? nullptr : &found->second;
    }

    // The identifier a MIME type name stands for, or empty when nothing knows it.
    std::string identifierOf(const std::string& name) const {
        const std::string& key = canonicalOf(name);
        const auto known = idOf.find(key);
        if (known != idOf.end()) {
            return known->second;
        }
        const auto claim = claims.find(key);
        return claim != claims.end() ? claim->second : std::string();
    }

    // Parents, with the edges that would close a cycle dropped (depth first, in
    // ascending order of the MIME types): every type reaches a root.
    void dropCycleClosingParents();

    // Where a type without parents goes (see kMediaRoots); empty for nowhere.
    std::string rootOf(const std::string& key) const;

    const NALOUTTypeMap& types;
    const std::map<std::string, Merged> merged;
    std::unordered_map<std::string, std::string> canonical;
    std::unordered_map<std::string, std::string> claims;
    std::unordered_map<std::string, std::string> idOf;
    std::unordered_map<std::string, bool> claimed;
    std::unordered_map<std::string, std::vector<std::string>> parents;
};

void MimeTypeMapping::dropCycleClosingParents() {
    enum State { Unvisited, OnPath, Done };
    std::unordered_map<std::string, State> state;
    struct Frame {
        const std::string* key;
        std::size_t next;
    };
    const std::vector<std::string> none;
    for (const auto& start : merged) {
        if (state[start.first] != Unvisited) {
            continue;
        }
        std::vector<Frame> path{{&start.first, 0}};
        state[start.first] = OnPath;
        while (!path.empty()) {
            Frame& frame = path.back();
            const Merged& node = merged.at(*frame.key);
            // A claimed type's conformance is its declaration's: no edges here.
            const std::vector<std::string>& named = claimed[*frame.key] ? none : node.parents;
            if (frame.next == named.size()) {
                state[*frame.key] = Done;
                path.pop_back();
                continue;
            }
            const std::string& parent = canonicalOf(named[frame.next++]);
            const auto inData = merged.find(parent);
            if (inData == merged.end()) {
                if (claims.count(parent) != 0) {
                    appendOnce(parents[*frame.key], parent);
                }
                continue;
            }
            State& parentState = state[parent];
            if (parentState == OnPath) {
                continue;  // closes a cycle
            }
            appendOnce(parents[*frame.key], parent);
            if (parentState == Unvisited) {
                parentState = OnPath;
                path.push_back(Frame{&inData->first, 0});
            }
        }
    }
}

std::string MimeTypeMapping::rootOf(const std::string& key) const {
    if (startsWith(key, "text/") && key != "text/plain") {
        const std::string plain = identifierOf("text/plain");
        if (!plain.empty()) {
            return plain;
        }
    }
    for (const Root& root : kMediaRoots) {
        const bool matches = root.mediaPrefix[std::char_traits<char>::length(root.mediaPrefix) - 1] == '/'
                                 ? startsWith(key, root.mediaPrefix)
                                 : key == root.mediaPrefix;
        if (matches && types.count(root.id) != 0) {
            return root.id;
        }
    }
    if (!startsWith(key, "inode/") && key != "application/octet-stream") {
        const std::string stream = identifierOf("application/octet-stream");
        if (!stream.empty()) {
            return stream;
        }
    }
    return types.count("public.data") != 0 ? std::string("public.data") : std::string();
}

NALOUTTypeMap MimeTypeMapping::derivedRecords(MimeTypeData& data) {
    NALOUTTypeMap derived;
    data.types.reserve(merged.size());
    for (const auto& entry : merged) {
        const std::string& id = idOf[entry.first];
        MimeTypeRules rules;
        rules.mimeType = entry.second.type;
        rules.id = id;
        rules.globs = entry.second.globs;
        for (const MimeMagic* magic : entry.second.magic) {
            rules.magic.push_back(*magic);
        }
        for (const MimeRootXml* rule : entry.second.rootXml) {
            rules.rootXml.push_back(*rule);
        }
        data.types.push_back(std::move(rules));
        if (claimed[entry.first] || derived.count(id) != 0) {
            continue;
        }
        NALOUTType record;
        record.setId(id);
        record.setDesc(entry.second.comment);
        record.addMimeType(entry.second.type);
        for (const std::string& alias : entry.second.aliases) {
            record.addMimeType(alias);
        }
        std::string ext;
        for (const MimeGlob& glob : entry.second.globs) {
            if (simpleExtension(glob.pattern, ext)) {
                record.addExt(ext);
            }
        }
        std::vector<std::string> conformTo;
        for (const std::string& parent : parents[entry.first]) {
            const std::string parentId = identifierOf(parent);
            if (!parentId.empty() && parentId != id) {
                appendOnce(conformTo, parentId);
            }
        }
        if (conformTo.empty()) {
            const std::string root = rootOf(entry.first);
            if (!root.empty() && root != id) {
                conformTo.push_back(root);
            }
        }
        for (const std::string& parentId : conformTo) {
            record.addConformTo(parentId);
        }
        data.derived.insert(id);
        derived.emplace(id, std::move(record));
    }
    return derived;
}

void MimeTypeMapping::yieldClaims(NALOUTTypeMap& stored, const std::unordered_set<std::string>& yielding) const {
    // Which types the packages give each extension, by their simple suffix globs
    // that ignore case (a declared extension ignores case too).
    std::unordered_map<std::string, std::vector<const std::string*>> ownersOfExtension;
    std::string ext;
    for (const auto& entry : merged) {
        for (const MimeGlob& glob : entry.second.globs) {
            if (!glob.caseSensitive && simpleExtension(glob.pattern, ext)) {
                ownersOfExtension[loweredCopy(ext)].push_back(&idOf.at(entry.first));
            }
        }
    }
    // Whether the type `from` is `to` or conforms to it, by the declarations and
    // the packages' sub-class-of: a platform's subtype of a yielding type takes
    // nothing from it (a Python stub file is a Python script still). Every type
    // that a walk which did not find `to` went through cannot lead to `to`
    // either: they join `leadsElsewhere`, kept for one `to`, which later walks do
    // not enter, so that however many types a package gives one extension, and
    // however deep they are, each is walked through once for each yielding type.
    std::unordered_map<std::string, const std::string*> derivedKeyOf;
    for (const auto& entry : idOf) {
        if (!claimed.at(entry.first)) {
            derivedKeyOf.emplace(entry.second, &entry.first);
        }
    }
    const auto conformsTo = [&](const std::string& from, const std::string& to,
                                std::unordered_set<std::string>& leadsElsewhere) {
        if (leadsElsewhere.count(from) != 0) {
            return false;
        }
        std::unordered_set<std::string> seen{from};
        std::vector<std::string> pending{from};
        while (!pending.empty()) {
            const std::string id = std::move(pending.back());
            pending.pop_back();
            if (id == to) {
                return true;
            }
            std::vector<std::string> next;
            const auto record = stored.find(id);
            if (record != stored.end()) {
                next = record->second.getConformTo();
            } else if (derivedKeyOf.count(id) != 0) {
                const auto ofKey = parents.find(*derivedKeyOf.at(id));
                if (ofKey != parents.end()) {
                    for (const std::string& parent : ofKey->second) {
                        next.push_back(identifierOf(parent));
                    }
                }
            }
            for (std::string& parent : next) {
                if (!parent.empty() && leadsElsewhere.count(parent) == 0 && seen.insert(parent).second) {
                    pending.push_back(std::move(parent));
                }
            }
        }
        leadsElsewhere.insert(seen.begin(), seen.end());
        return false;
    };
    std::vector<std::pair<std::string, std::string>> given;  // (type, MIME type) a claim yields to
    for (auto record = stored.begin(); record != stored.end(); ++record) {
        const std::string& id = record->first;
        if (yielding.count(id) == 0) {
            continue;
        }
        const NALOUTType& type = record->second;
        bool changes = false;
        std::unordered_set<std::string> leadsElsewhere;
        std::vector<bool> keepExt(type.getOwnExts().size(), true);
        for (std::size_t i = 0; i < keepExt.size(); ++i) {
            const auto owners = ownersOfExtension.find(loweredCopy(type.getOwnExts()[i]));
            if (owners != ownersOfExtension.end() &&
                std::none_of(owners->second.begin(), owners->second.end(),
                             [&](const std::string* owner) { return conformsTo(*owner, id, leadsElsewhere); })) {
                keepExt[i] = false;
                changes = true;
            }
        }
        std::vector<bool> keepMime(type.getMimeTypes().size(), true);
        for (std::size_t i = 0; i < keepMime.size(); ++i) {
            const std::string key = canonicalOf(comparableMimeType(type.getMimeTypes()[i]));
            const auto owner = idOf.find(key);
            if (owner != idOf.end() && owner->second != id) {
                keepMime[i] = false;
                changes = true;
                given.emplace_back(owner->second, type.getMimeTypes()[i]);
            }
        }
        if (!changes) {
            continue;
        }
        NALOUTType kept;
        kept.setId(type.getId());
        kept.setDesc(type.getDesc());
        for (const std::string& parent : type.getConformTo()) {
            kept.addConformTo(parent);
        }
        for (std::size_t i = 0; i < keepExt.size(); ++i) {
            if (keepExt[i]) {
                kept.addExt(type.getOwnExts()[i]);
            }
        }
        for (std::size_t i = 0; i < keepMime.size(); ++i) {
            if (keepMime[i]) {
                kept.addMimeType(type.getMimeTypes()[i]);
            }
        }
        record->second = std::move(kept);
    }
    // A MIME type given back goes to the declared type the packages give it (an
    // alias of the MIME type that type claims), so that it still leads there.
    for (const auto& gift : given) {
        const auto owner = stored.find(gift.first);
        if (owner == stored.end()) {
            continue;
        }
        const std::string name = comparableMimeType(gift.second);
        const std::vector<std::string>& own = owner->second.getMimeTypes();
        if (std::none_of(own.begin(), own.end(),
                         [&name](const std::string& m) { return comparableMimeType(m) == name; })) {
            owner->second.addMimeType(gift.second);
        }
    }
}

void MimeTypeMapping::addAppearances(const NALOUTTypeMap& stored, MimeTypeData& data) const {
    data.appearances.reserve(data.appearances.size() + stored.size());
    for (const auto& entry : stored) {
        TypeAppearance appearance;
        appearance.id = entry.first;
        const std::vector<std::string>& mimeTypes = entry.second.getMimeTypes();
        for (const std::string& mimeType : mimeTypes) {
            const Merged* known = mergedOf(mimeType);
            if (known != nullptr && !known->translations.empty()) {
                appearance.descriptions.reserve(known->translations.size());
                for (const auto& translation : known->translations) {
                    appearance.descriptions.emplace_back(*translation.first, *translation.second);
                }
                std::sort(appearance.descriptions.begin(), appearance.descriptions.end());
                break;
            }
        }
        if (!mimeTypes.empty()) {
            const Merged* preferred = mergedOf(mimeTypes.front());
            const std::string& name = preferred != nullptr ? preferred->type : mimeTypes.front();
            appearance.icon =
                preferred != nullptr && preferred->icon != nullptr ? *preferred->icon : defaultIconName(name);
            appearance.genericIcon = preferred != nullptr && preferred->genericIcon != nullptr
                                         ? *preferred->genericIcon
                                         : defaultGenericIconName(name);
        }
        data.appearances.push_back(std::move(appearance));
    }
}

}  // namespace

void addMimeTypes(NALOUTTypeMap& types, const std::vector<MimeInfoEntry>& entries, MimeTypeData& data,
                  const std::unordered_set<std::string>* yielding) {
    MimeTypeMapping mapping(types, entries);
    if (yielding != nullptr && !yielding->empty()) {
        mapping.yieldClaims(types, *yielding);
    }
    NALOUTTypeMap derived = mapping.derivedRecords(data);
    types.merge(derived);
    mapping.addAppearances(types, data);
}

int readMimeInfoInto(NALOUTTypeMap& types, MimeTypeData& data, const std::string& path) {
    std::vector<MimeInfoEntry> entries;
    if (!readMimeInfoFile(path, entries)) {
        return -1;
    }
    addMimeTypes(types, entries, data);
    return 0;
}

std::uint64_t magicExtentOf(const MimeTypeData& data) {
    std::uint64_t extent = 0;
    for (const MimeTypeRules& rules : data.types) {
        for (const MimeMagic& magic : rules.magic) {
            for (const MagicMatch& match : magic.matches) {
                extent = std::max(extent, magicMatchExtent(match));
            }
        }
    }
    return extent;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
