// SPDX-License-Identifier: MIT
// The queries, answered once, from a compiled table: every caller's answer comes
// from here, whether the table is a mapped database file or a registry's records
// written into memory (NALOUTTypeMapping forwards its queries to such a table).
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/NALOUTTagKeys.h"
#include "detect/NALOUTTextEncoding.h"
#include "front/NALOUTDatabaseStorage.h"
#include "query/NALOUTDetection.h"
#include "query/NALOUTFileNames.h"
#include "query/NALOUTFileReading.h"
#include "query/NALOUTLanguages.h"
#include "query/NALOUTTypeHierarchy.h"
#include "sources/NALOUTMimePackages.h"
#include "table/NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

using detail::TableGraph;
using detail::TypeTable;
namespace format = detail::format;

namespace {

// One of a type's lists of strings as copies; none for a type not stored (kNone).
std::vector<std::string> copiesOf(const TypeTable& table, TypeTable::Index type,
                                  TypeTable::StringList (TypeTable::*list)(TypeTable::Index) const) {
    // Both early exits give an empty list, so an id that isn't stored and a stored type with
    // nothing in this list look the same to the caller; hasType tells them apart.
    std::vector<std::string> result;
    if (type == TypeTable::kNone) {
        return result;
    }
    // The member pointer picks the list, which lets getOwnExts, getConformTo and getTypeMimeTypes
    // share this one body and its kNone test. The test has to come first, as kNone is no index the
    // accessor could be called with.
    const TypeTable::StringList strings = (table.*list)(type);
    // The reservation is capped by the table's own count for kLists, so a list length read from
    // the table can't by itself ask for more memory than that. The cap limits the reservation
    // alone: the loop still copies every string, and the vector grows if it must.
    result.reserve(std::min(strings.size(), table.count(format::kLists)));
    for (const std::string_view text : strings) {
        result.emplace_back(text);
    }
    return result;
}

// Turns indices into owned strings in the same order, so a ranking in types survives. An index
// means something in the table it came from and nowhere else, which is why callers do this while
// they still have that table. The entries are used as they are, without a test for kNone.
std::vector<std::string> idsOf(const TypeTable& table, const std::vector<TypeTable::Index>& types) {
    std::vector<std::string> ids;
    ids.reserve(types.size());
    for (const TypeTable::Index type : types) {
        ids.emplace_back(table.idOf(type));
    }
    return ids;
}

// Detection's answer for data held in memory: its first bytes as a file's
// detection reads them, the rest there to read where a detector asks (a ZIP
// archive's directory at its end).
detail::ContentAnswer answerForData(const TypeTable& table, const std::string& fileName, const void* data,
                                    std::size_t size, bool encoding) {
    // The buffer is borrowed, not copied: source and the readAt closure both point into the
    // caller's memory, which must stay unchanged until the answer is returned.
    const auto* bytes = static_cast<const unsigned char*>(data);
    detail::ByteSource source = detail::ByteSource::ofBuffer(bytes, size);
    source.readAt = [bytes, size](std::uint64_t offset, unsigned char* into, std::size_t length) -> std::size_t {
        // Besides ending reads past the data, this keeps size - offset below from wrapping round,
        // since both are unsigned. With size 0 it returns for every offset, so the pointer isn't
        // touched here.
        if (offset >= size) {
            return 0;
        }
        // A read that runs over the end is cut short and the shorter length returned: with size
        // 100, offset 90 and length 22, 10 bytes are copied. The explicit 64-bit type is needed
        // because the two arguments of std::min may differ in type.
        const std::size_t got = std::min<std::uint64_t>(length, size - offset);
        std::copy(bytes + offset, bytes + offset + got, into);
        return got;
    };
    detail::ContentAnswer found;
    // Empty data is judged as IsZeroSize here, while answerForFile passes SaysNothing, so an empty
    // buffer and an empty file of the same name need not get the same answer.
    detail::contentTypesOf(table, fileName, source, detail::EmptyData::IsZeroSize, encoding, found);
    return found;
}

NALOUTDetection detectionOf(const TypeTable& table, const detail::ContentAnswer& found) {
    NALOUTDetection detection;
    // The answer holds table indices, the detection ids, so this must run with the very table that
    // produced found.
    detection.types = idsOf(table, found.types);
    detection.mimeType = found.mimeType;
    detection.certain = found.certain;
    // Copied by pointer and length, so the encoding's text needs no terminating zero.
    detection.encoding.assign(found.encoding.data(), found.encoding.size());
    return detection;
}

// Detection's answer for the file at path, read as the table wants it; false
// with errno set when it cannot be read.
template <typename Storage, typename Answer>
bool answerForFile(Storage& storage, const std::string& path, bool encoding, Answer answer) {
    // What the looking sets on its way stays out of the caller's errno.
    const int callersErrno = errno;
    // The encoding is judged over libmagic's window, often more than detection reads.
    const std::size_t wanted = storage.ask([encoding](const TypeTable& table) {
        // Called with the table because how many bytes detection wants depends on what is stored
        // in it. The result is the larger of the two needs, so one read of the file serves both
        // type and encoding.
        const std::size_t detection = detail::contentBytesWanted(table);
        return encoding ? std::max(detection, detail::kEncodingWindow) : detection;
    });
    detail::FileContent content;
    // The file is read between the two calls of ask, outside either callback. The error comes back
    // as an errno value, with 0 for success.
    const int error = detail::readFileContent(path, wanted, content);
    if (error != 0) {
        // On failure answer isn't called, so whatever the caller prepared for its result stays as
        // it was initialised, and errno carries the reason.
        errno = error;
        return false;
    }
    storage.ask([&](const TypeTable& table) {
        detail::ContentAnswer found;
        // A non-empty inodeType settles the answer by itself: neither the file's name nor any
        // bytes are looked at, and the encoding is set even if the caller didn't ask for it.
        if (!content.inodeType.empty()) {
            detail::contentTypesOfMimeType(table, content.inodeType, found);
            found.encoding = "binary";
        } else {
            // Just the last component of the path goes to detection, so directory names have no
            // say in the type.
            detail::contentTypesOf(table, detail::baseNameOf(path), content.source(), detail::EmptyData::SaysNothing,
                                   encoding, found);
        }
        // Runs inside the callback, while table is at hand; answer must copy out what it wants to
        // keep. The 0 returned after it is ignored, as results leave through answer's captures.
        answer(table, found);
        return 0;
    });
    // Reached on success alone. Together with the failure branch this gives callers a usable
    // signal: errno changes if the file couldn't be read and is otherwise what it was before the
    // call.
    errno = callersErrno;
    return true;
}

}  // namespace

bool NALOUTTypeDatabase::isValid() const {
    return storage->ask([](const TypeTable& table) { return table.isValid(); });
}

std::vector<NALOUTSourceReport> NALOUTTypeDatabase::getSourceReports() const {
    return storage->ask([](const TypeTable& table) {
        std::vector<NALOUTSourceReport> reports;
        reports.reserve(table.reportCount());
        for (std::size_t i = 0; i < table.reportCount(); ++i) {
            reports.push_back(table.report(i));
        }
        return reports;
    });
}

// Ids come in index order, the order the table stores its types in; no sorting is done here.
std::vector<std::string> NALOUTTypeDatabase::getIdentifiers() const {
    return storage->ask([](const TypeTable& table) {
        std::vector<std::string> ids;
        ids.reserve(table.typeCount());
        for (TypeTable::Index type = 0; type < table.typeCount(); ++type) {
            ids.emplace_back(table.idOf(type));
        }
        return ids;
    });
}

bool NALOUTTypeDatabase::hasType(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) { return table.find(id) != TypeTable::kNone; });
}

std::vector<std::string> NALOUTTypeDatabase::getOwnExts(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) { return copiesOf(table, table.find(id), &TypeTable::ownExts); });
}

std::vector<std::string> NALOUTTypeDatabase::getConformTo(const std::string& id) const {
    return storage->ask(
        [&id](const TypeTable& table) { return copiesOf(table, table.find(id), &TypeTable::parentNames); });
}

// The description is copied into a std::string inside the callback, so the caller's result doesn't
// depend on the table's storage. An unknown id and a type without a description both give an empty
// string.
std::string NALOUTTypeDatabase::getTypeDesc(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        return type == TypeTable::kNone ? std::string() : std::string(table.descOf(type));
    });
}

// Unlike getOwnExts, this walks the type graph through TableGraph, so the result isn't limited to
// the type's own list. NALOUTType::getExts uses the same extensionCollection over linked records,
// which keeps the two in step.
std::string NALOUTTypeDatabase::getTypeExts(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        return type == TypeTable::kNone ? std::string() : detail::extensionCollection(TableGraph(table), type);
    });
}

std::vector<std::string> NALOUTTypeDatabase::getTypeExtSet(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        return type == TypeTable::kNone ? std::vector<std::string>() : detail::extensionSet(TableGraph(table), type);
    });
}

std::vector<std::string> NALOUTTypeDatabase::getTypeMimeTypes(const std::string& id) const {
    return storage->ask(
        [&id](const TypeTable& table) { return copiesOf(table, table.find(id), &TypeTable::mimeTypes); });
}

std::string NALOUTTypeDatabase::getPreferredMimeType(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        return type == TypeTable::kNone ? std::string() : std::string(detail::preferredMimeTypeOf(table, type));
    });
}

// Looks at the type's own extensions and skips empty entries; extensions that getTypeExts would
// find on other types aren't considered.
std::string NALOUTTypeDatabase::getPreferredExtension(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        return type == TypeTable::kNone ? std::string() : std::string(detail::firstNonEmpty(table.ownExts(type)));
    });
}

std::vector<std::string> NALOUTTypeDatabase::getTypesForFileName(const std::string& name) const {
    return storage->ask([&name](const TypeTable& table) { return detail::typesForFileName(table, name); });
}

std::vector<std::string> NALOUTTypeDatabase::getRankedTypesForFileName(const std::string& name) const {
    return storage->ask([&name](const TypeTable& table) { return detail::rankedTypesForFileName(table, name); });
}

std::string NALOUTTypeDatabase::getMimeTypeForFileName(const std::string& name) const {
    return storage->ask([&name](const TypeTable& table) { return detail::mimeTypeForFileName(table, name); });
}

std::vector<std::string> NALOUTTypeDatabase::getTypesForMimeType(const std::string& mimeType) const {
    return storage->ask([&mimeType](const TypeTable& table) {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        // first and count describe a run of the table's list and are read only once findMimeType
        // has returned true; the conditional operator guarantees that order. A MIME type that
        // isn't found gives an empty vector.
        return table.findMimeType(mimeType, first, count) ? table.idsOfList(first, count) : std::vector<std::string>();
    });
}

bool NALOUTTypeDatabase::conformsTo(const std::string& id, const std::string& parent) const {
    return storage->ask([&](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        // A stored type conforms to itself without any walk. The kNone test comes first, so an id
        // that isn't stored conforms to nothing, not even to itself. The parent is passed on by
        // name and isn't looked up here, so it need not be a stored type for the question to be
        // asked.
        return type != TypeTable::kNone && (id == parent || detail::reachesParent(TableGraph(table), type, parent));
    });
}

std::vector<std::string> NALOUTTypeDatabase::getSupertypes(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        return type == TypeTable::kNone ? std::vector<std::string>() : detail::supertypes(TableGraph(table), type, id);
    });
}

std::vector<std::string> NALOUTTypeDatabase::getSubtypes(const std::string& id) const {
    // In contrast to getSupertypes, an id that isn't stored doesn't end the query: subtypes gets
    // kNone as the index along with the id's name, and what to answer is left to it. Adding the
    // usual early return here would take that case away.
    return storage->ask(
        [&id](const TypeTable& table) { return detail::subtypes(TableGraph(table), table.find(id), id); });
}

std::vector<std::string> NALOUTTypeDatabase::getTypesForData(const std::string& fileName, const void* data,
                                                             std::size_t size) const {
    // The false leaves out the encoding, which this result has no place for; getDetectionForData
    // is the variant that asks for it.
    return storage->ask(
        [&](const TypeTable& table) { return idsOf(table, answerForData(table, fileName, data, size, false).types); });
}

std::string NALOUTTypeDatabase::getMimeTypeForData(const std::string& fileName, const void* data,
                                                   std::size_t size) const {
    return storage->ask(
        [&](const TypeTable& table) { return answerForData(table, fileName, data, size, false).mimeType; });
}

NALOUTDetection NALOUTTypeDatabase::getDetectionForData(const std::string& fileName, const void* data,
                                                        std::size_t size) const {
    return storage->ask(
        [&](const TypeTable& table) { return detectionOf(table, answerForData(table, fileName, data, size, true)); });
}

std::vector<std::string> NALOUTTypeDatabase::getTypesForFile(const std::string& path) const {
    std::vector<std::string> ids;
    // The returned bool is dropped, so an empty vector can mean an unreadable file or one without
    // a matching type. A caller who must know sets errno to 0 first: it is still 0 afterwards if
    // the file was read.
    answerForFile(*storage, path, false, [&ids](const TypeTable& table, const detail::ContentAnswer& found) {
        ids = idsOf(table, found.types);
    });
    return ids;
}

std::string NALOUTTypeDatabase::getMimeTypeForFile(const std::string& path) const {
    std::string mimeType;
    answerForFile(*storage, path, false,
                  [&mimeType](const TypeTable&, const detail::ContentAnswer& found) { mimeType = found.mimeType; });
    return mimeType;
}

NALOUTDetection NALOUTTypeDatabase::getDetectionForFile(const std::string& path) const {
    NALOUTDetection detection;
    // With encoding set to true, more of the file may be read than getTypesForFile needs. If
    // reading fails, the detection returned is the default-constructed one.
    answerForFile(*storage, path, true, [&detection](const TypeTable& table, const detail::ContentAnswer& found) {
        detection = detectionOf(table, found);
    });
    return detection;
}

std::string NALOUTTypeDatabase::getTypeDescForLanguages(const std::string& id,
                                                        const std::vector<std::string>& languages) const {
    return storage->ask([&](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        if (type == TypeTable::kNone) {
            return std::string();
        }
        const std::size_t translations = table.translationCount(type);
        // Kept outside the lookup because the lookup returns its address: the view must still
        // exist when the text is copied after translationFor has returned.
        std::string_view found;
        const std::string_view* text =
            detail::translationFor(languages, [&](const std::string& tag) -> const std::string_view* {
                // A linear scan through this type's translations for one tag; the first that
                // matches wins, so stored order decides between equal tags. Which tags are tried,
                // and in what order, is up to translationFor.
                for (std::size_t i = 0; i < translations; ++i) {
                    const auto translation = table.translation(type, i);
                    if (detail::sameLanguageTag(translation.first, tag)) {
                        found = translation.second;
                        return &found;
                    }
                }
                return nullptr;
            });
        // Without a translation for the languages given, including an empty list that yields no
        // match, the answer falls back to the plain description, the same text getTypeDesc
        // returns.
        return std::string(text != nullptr ? *text : table.descOf(type));
    });
}

namespace {

// An icon name of a type: the table's, or by the platform's rule for its first
// MIME type; empty for a type that is not stored or has no MIME type.
template <typename ByRule>
std::string iconOf(const TypeTable& table, const std::string& id,
                   std::uint32_t (TypeTable::*field)(TypeTable::Index) const, ByRule byRule) {
    const TypeTable::Index type = table.find(id);
    if (type == TypeTable::kNone) {
        return std::string();
    }
    // The field holds the index of a string, not of a type; kNone here means that the table names
    // no icon for this type, and the rule is then applied. A stored name wins even if it is empty,
    // since the index is tested and not the text.
    const std::uint32_t stored = (table.*field)(type);
    if (stored != TypeTable::kNone) {
        return std::string(table.str(stored));
    }
    const TypeTable::StringList mimeTypes = table.mimeTypes(type);
    // The emptiness test protects the access to element 0. The rule gets the first MIME type in
    // stored order, which isn't looked up through getPreferredMimeType.
    return mimeTypes.empty() ? std::string() : byRule(std::string(mimeTypes[0]));
}

}  // namespace

std::string NALOUTTypeDatabase::getIconName(const std::string& id) const {
    return storage->ask(
        [&id](const TypeTable& table) { return iconOf(table, id, &TypeTable::iconField, detail::defaultIconName); });
}

std::string NALOUTTypeDatabase::getGenericIconName(const std::string& id) const {
    // Shares iconOf with getIconName and differs in the field read and the rule used, so a type
    // can have its icon stored and its generic icon derived, or the other way round.
    return storage->ask([&id](const TypeTable& table) {
        return iconOf(table, id, &TypeTable::genericIconField, detail::defaultGenericIconName);
    });
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
