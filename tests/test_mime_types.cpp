// SPDX-License-Identifier: MIT
// MIME types: how the reader takes them from tag specifications, a type's own and
// preferred tags, and the types for a MIME type, in C++ and through the C entry
// points.
#include <gtest/gtest.h>

#include <libxml/tree.h>
#include <syslog.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AllocationFault.h"
#include "CResult.h"
#include "LogExpect.h"
#include "NALOUTTypeDB.h"
#include "NALOUTTypeGetExts.h"
#include "NALOUTTypeMapping.h"
#include "ParamName.h"
#include "RunTogether.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::err;
using nalout_test::loadFailure;
using nalout_test::LogLine;
using nalout_test::SyslogCapture;
using nalout_test::takeCString;

using Strings = std::vector<std::string>;

std::string fixture(const std::string& name) {
    return nalout_test::dataFile("mime/" + name);
}

const std::string kMatchingFile = fixture("matching.xml");

// ---------------------------------------------------------------------------
// The reader
// ---------------------------------------------------------------------------

// Everything a stored record shows, MIME types included.
struct Stored {
    std::string id;
    std::string desc;
    Strings conformTo;
    std::string exts;
    Strings mimeTypes;

    bool operator==(const Stored& other) const {
        return id == other.id && desc == other.desc && conformTo == other.conformTo && exts == other.exts &&
               mimeTypes == other.mimeTypes;
    }
};

void PrintTo(const Stored& stored, std::ostream* out) {
    *out << "{id \"" << stored.id << "\", desc \"" << stored.desc << "\", conformTo [";
    for (const std::string& parent : stored.conformTo) {
        *out << " \"" << parent << "\"";
    }
    *out << " ], exts \"" << stored.exts << "\", mimeTypes [";
    for (const std::string& mimeType : stored.mimeTypes) {
        *out << " \"" << mimeType << "\"";
    }
    *out << " ]}";
}

struct ReadCase {
    std::string path;
    std::vector<LogLine> log;
    bool valid;
    std::vector<Stored> stored;  // in map order
};

void expectRead(const ReadCase& expected) {
    SCOPED_TRACE(expected.path);
    SyslogCapture capture;
    const NALOUTTypeMapping registry(expected.path);
    EXPECT_EQ(capture.lines(), expected.log);
    EXPECT_EQ(registry.isValid(), expected.valid);
    std::vector<Stored> stored;
    for (const auto& [key, record] : registry.getTypes()) {
        stored.push_back(Stored{key, record.getDesc(), record.getConformTo(), record.getExts(), record.getMimeTypes()});
    }
    EXPECT_EQ(stored, expected.stored);
}

// MIME types are read silently and in document order; whatever else is malformed
// around them is stored and logged as it always was, and where a fault stops the
// tag specification, the MIME types after it are not read.
TEST(ReaderMimeTypes, ReadSilentlyInOrderAndNeverPastAFault) {
    const std::vector<ReadCase> cases = {
        {fixture("forms.xml"),
         {},
         true,
         {{"x.empty-array", "", {}, "ea", {}},
          {"x.forms", "Forms", {}, "frm frm2", {"text/x-one", "text/x-two", "text/x-three", "text/x-one"}}}},
        // Malformed MIME entries are passed over without a word, and nothing else changes.
        {fixture("value_of_another_kind.xml"),
         {},
         true,
         {{"x.dict-value", "Read after the dict", {}, "after", {"text/x-after"}}, {"x.other-kinds", "", {}, "ok", {}}}},
        {fixture("items_without_text_or_nested.xml"),
         {},
         true,
         {{"x.items", "", {}, "itm", {"text/x-first", "text/x-last"}}, {"x.lone-empty", "", {}, "le", {}}}},
        // The key matches exactly: Public.MIME-Type is another tag class.
        {fixture("key_case.xml"), {}, true, {{"x.key-case", "", {}, "kc", {"text/x-exact"}}}},
        // Faults of the tag specification: logged as before, MIME types after them not read.
        {fixture("after_extension_without_text.xml"),
         {err("cannot extract text\n")},
         true,
         {{"x.kept", "Read after the fault", {}, "first", {"text/x-before"}}}},
        {fixture("after_extension_dict.xml"),
         {err("expec filename extension being string or string array\n")},
         true,
         {{"x.kept", "", {}, "", {"text/x-next-tag-spec"}}}},
        {fixture("after_tag_key_fault.xml"),
         {err("expecting KEY but %s found\n", "string")},
         true,
         {{"x.kept", "", {}, "", {"text/x-before"}}}},
        {fixture("in_failed_declaration.xml"),
         {err("expect id being string\n"), err("error parsing content type node\n"), loadFailure()},
         false,
         {}},
        // Reader fixtures that always carried MIME types now also store them.
        {nalout_test::dataFile("reader/other_tag_classes.xml"),
         {},
         true,
         {{"x.tagged", "", {}, "tg tgd", {"text/x-tagged"}}}},
        {nalout_test::dataFile("reader/tags_key_without_value.xml"),
         {err("can't find value for key: %s\n", "public.mime-type")},
         true,
         {{"x.kept", "Read after the fault", {}, "before", {}}}},
    };
    for (const ReadCase& expected : cases) {
        expectRead(expected);
    }
}

// ---------------------------------------------------------------------------
// A type's own MIME types and preferred tags
// ---------------------------------------------------------------------------

TEST(OwnTags, MimeTypesAsDeclaredAndTheFirstOfEachTag) {
    const struct {
        const char* id;
        Strings mimeTypes;
        const char* preferredMimeType;
        const char* preferredExtension;
    } cases[] = {
        {"public.jpeg", {"image/jpeg", "image/pjpeg"}, "image/jpeg", "jpg"},
        {"org.example.padded", {"\t Application/X-Padded \n"}, "\t Application/X-Padded \n", ""},
        {"org.example.repeat", {"text/x-repeat", "TEXT/X-REPEAT; version=2"}, "text/x-repeat", ""},
        {"public.plain-text", {"text/plain"}, "text/plain", "txt"},
        // Only own tags count: public.jpeg's are not public.image's.
        {"public.image", {}, "", ""},
        // Exact, case-sensitive identifiers; not stored gives nothing.
        {"PUBLIC.JPEG", {}, "", ""},
        {"", {}, "", ""},
    };
    SyslogCapture log;
    const NALOUTTypeMapping registry(kMatchingFile);
    ASSERT_TRUE(registry.isValid());
    ASSERT_EQ(registry.getTypeExts("public.image"), "jpg jpeg");
    for (const auto& c : cases) {
        EXPECT_EQ(registry.getTypeMimeTypes(c.id), c.mimeTypes) << c.id;
        EXPECT_EQ(registry.getPreferredMimeType(c.id), c.preferredMimeType) << c.id;
        EXPECT_EQ(registry.getPreferredExtension(c.id), c.preferredExtension) << c.id;
    }
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

// A declaration dict built by hand, as a caller of parseContentTypeNode may build
// one: identifier id, and one public.mime-type array whose string items hold the
// given texts, an empty text node for "" (which no parsed file yields).
xmlNode* declarationWithMimeTypes(xmlDoc* doc, const char* id, const Strings& mimeTypes) {
    const auto name = [](const char* text) { return reinterpret_cast<const xmlChar*>(text); };
    xmlNode* declaration = xmlNewDocNode(doc, nullptr, name("dict"), nullptr);
    xmlDocSetRootElement(doc, declaration);
    xmlNewTextChild(declaration, nullptr, name("key"), name("UTTypeIdentifier"));
    xmlNewTextChild(declaration, nullptr, name("string"), name(id));
    xmlNewTextChild(declaration, nullptr, name("key"), name("UTTypeTagSpecification"));
    xmlNode* tags = xmlNewChild(declaration, nullptr, name("dict"), nullptr);
    xmlNewTextChild(tags, nullptr, name("key"), name("public.mime-type"));
    xmlNode* list = xmlNewChild(tags, nullptr, name("array"), nullptr);
    for (const std::string& mimeType : mimeTypes) {
        xmlNode* item = xmlNewChild(list, nullptr, name("string"), nullptr);
        xmlAddChild(item, xmlNewDocText(doc, name(mimeType.c_str())));
    }
    return declaration;
}

// The preferred MIME type is the first value that is not empty; an empty value
// reaches a record only through the class interface.
TEST(OwnTags, PreferredMimeTypeSkipsEmptyValues) {
    const struct {
        const char* id;
        Strings mimeTypes;
        const char* preferred;
    } cases[] = {
        {"x.empty-first", {"", "text/x-second"}, "text/x-second"},
        {"x.empty-twice", {"", "", "text/x-third", ""}, "text/x-third"},
        {"x.only-empty", {""}, ""},
    };
    SyslogCapture log;
    NALOUTTypeMapping registry(kMatchingFile);
    ASSERT_TRUE(registry.isValid());
    for (const auto& c : cases) {
        const std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")),
                                                             xmlFreeDoc);
        ASSERT_EQ(registry.parseContentTypeNode(declarationWithMimeTypes(doc.get(), c.id, c.mimeTypes)), 0) << c.id;
        EXPECT_EQ(registry.getTypeMimeTypes(c.id), c.mimeTypes) << c.id;
        EXPECT_EQ(registry.getPreferredMimeType(c.id), c.preferred) << c.id;
    }
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

// ---------------------------------------------------------------------------
// Types for a MIME type
// ---------------------------------------------------------------------------

const Strings kJpegTypes{"org.example.thumbnail", "public.jpeg"};
const Strings kPlainTextTypes{"public.plain-text", "public.utf8-plain-text"};

struct MimeCase {
    const char* mimeType;
    Strings expected;
};

void PrintTo(const MimeCase& c, std::ostream* out) {
    *out << '"' << c.mimeType << '"';
}

class TypesForMimeType : public testing::TestWithParam<MimeCase> {};

TEST_P(TypesForMimeType, MatchesWithoutCaseParametersOrSurroundingWhiteSpace) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(kMatchingFile);
    ASSERT_TRUE(registry.isValid());
    EXPECT_EQ(registry.getTypesForMimeType(GetParam().mimeType), GetParam().expected);
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

INSTANTIATE_TEST_SUITE_P(
    Queries, TypesForMimeType,
    testing::Values(
        // Two types declare image/jpeg (one as IMAGE/JPEG): ascending; one type with two.
        MimeCase{"image/jpeg", kJpegTypes}, MimeCase{"image/pjpeg", {"public.jpeg"}},
        // Case, parameters and surrounding white space of the query.
        MimeCase{"Image/JPEG", kJpegTypes}, MimeCase{"image/jpeg; q=0.9", kJpegTypes},
        MimeCase{" \timage/jpeg\r\n", kJpegTypes}, MimeCase{"  IMAGE/Jpeg ;charset=x ; y", kJpegTypes},
        MimeCase{"image/jpeg;", kJpegTypes},
        // ... and of the declared values: "text/plain;charset=utf-8", "\t Application/X-Padded \n".
        MimeCase{"text/plain", kPlainTextTypes}, MimeCase{"text/plain; charset=utf-16", kPlainTextTypes},
        MimeCase{"application/x-padded", {"org.example.padded"}},
        // A type declaring one MIME type twice (in two forms) is listed once.
        MimeCase{"text/x-repeat", {"org.example.repeat"}},
        // Only white space around the whole value is ignored, and nothing but ASCII case.
        MimeCase{"image / jpeg", {}}, MimeCase{"image/jpeg/", {}}, MimeCase{"image/jpe", {}},
        MimeCase{"TEXT/X-CAFé", {"org.example.cafe"}}, MimeCase{"text/x-cafÉ", {}},
        // Unknown, and empty before or after taking parameters and white space away:
        // never matches, although org.example.empty-forms declares such values.
        MimeCase{"image/png", {}}, MimeCase{"", {}}, MimeCase{"   ", {}}, MimeCase{"; charset=utf-8", {}},
        MimeCase{";", {}}),
    [](const testing::TestParamInfo<MimeCase>& info) {
        return nalout_test::paramName(info.index, info.param.mimeType);
    });

TEST(TypesForMimeTypeRegistry, EmptyAndMovedFromRegistriesFindNothing) {
    SyslogCapture log;
    const NALOUTTypeMapping failed(fixture("does-not-exist.xml"));
    log.clear();
    EXPECT_EQ(failed.getTypesForMimeType("image/jpeg"), Strings{});
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});

    NALOUTTypeMapping built(kMatchingFile);
    ASSERT_EQ(built.getTypesForMimeType("text/plain"), kPlainTextTypes);
    NALOUTTypeMapping movedBuilt(std::move(built));
    EXPECT_EQ(movedBuilt.getTypesForMimeType("image/jpeg"), kJpegTypes);
    EXPECT_EQ(built.getTypesForMimeType("image/jpeg"), Strings{});  // moved from: empty, not a crash
    EXPECT_EQ(built.getTypeMimeTypes("public.jpeg"), Strings{});

    // Moved before the index was built: the new owner builds it.
    NALOUTTypeMapping unbuilt(kMatchingFile);
    NALOUTTypeMapping movedUnbuilt(std::move(unbuilt));
    EXPECT_EQ(movedUnbuilt.getTypesForMimeType("IMAGE/PJPEG"), Strings{"public.jpeg"});
    EXPECT_EQ(unbuilt.getTypesForMimeType("image/pjpeg"), Strings{});
}

// Building the MIME index leaves every other answer as it was.
TEST(TypesForMimeTypeRegistry, OtherLookupsAnswerTheSameAfterTheIndexIsBuilt) {
    const NALOUTTypeMapping registry(kMatchingFile);
    auto answers = [&] {
        std::vector<std::string> all;
        for (const auto& entry : registry.getTypes()) {
            all.push_back(registry.getTypeDesc(entry.first) + "|" + registry.getTypeExts(entry.first) + "|" +
                          registry.getPreferredMimeType(entry.first));
        }
        return all;
    };
    const std::vector<std::string> before = answers();
    ASSERT_EQ(registry.getTypesForMimeType("image/jpeg"), kJpegTypes);
    EXPECT_EQ(answers(), before);
    EXPECT_EQ(registry.getTypesForFileName("photo.JPG"), Strings{"public.jpeg"});
}

// Many first calls at once: one builds the index, all get the full answer.
TEST(TypesForMimeTypeRegistry, ConcurrentFirstCallsAllSeeTheWholeIndex) {
    constexpr int kThreads = 16;
    for (int round = 0; round < 5; ++round) {
        const NALOUTTypeMapping registry(kMatchingFile);
        std::vector<Strings> jpeg(kThreads);
        std::vector<Strings> plain(kThreads);
        nalout_test::runTogether(kThreads, [&](int t) {
            jpeg[t] = registry.getTypesForMimeType(t % 2 == 0 ? "image/jpeg" : "IMAGE/JPEG; q=1");
            plain[t] = registry.getTypesForMimeType("text/plain");
        });
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(jpeg[t], kJpegTypes) << "thread " << t;
            EXPECT_EQ(plain[t], kPlainTextTypes) << "thread " << t;
        }
    }
}

// A first query that runs out of memory, wherever in building the index, leaves no
// half-built index behind: the next query builds it whole. Through the handle the
// failure is ENOMEM, and the handle answers afterwards.
TEST(TypesForMimeTypeRegistry, FirstQueryOutOfMemoryLeavesTheIndexToTheNext) {
    bool built = false;
    for (long n = 1; !built; ++n) {
        ASSERT_LT(n, 10000) << "the index was never built";
        const NALOUTTypeMapping registry(kMatchingFile);
        nalout_test::cxxAllocations.failFrom(n);
        try {
            const Strings found = registry.getTypesForMimeType("image/jpeg");
            nalout_test::cxxAllocations.disarm();
            built = true;
            EXPECT_EQ(found, kJpegTypes) << "allocation " << n;
        } catch (const std::bad_alloc&) {
            nalout_test::cxxAllocations.disarm();
            EXPECT_EQ(registry.getTypesForMimeType("image/jpeg"), kJpegTypes) << "after failing allocation " << n;
            EXPECT_EQ(registry.getTypesForMimeType("text/plain"), kPlainTextTypes) << "after failing allocation " << n;
        }
    }

    const char* const sources[] = {kMatchingFile.c_str(), nullptr};
    NALOUTTypeDB* db = NALOUTTypeDBOpen(sources);
    ASSERT_NE(db, nullptr);
    errno = 0;
    nalout_test::cxxAllocations.failFrom(1);
    char* result = NALOUTTypeDBGetTypesForMimeType(db, "image/jpeg");
    nalout_test::cxxAllocations.disarm();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(takeCString(NALOUTTypeDBGetTypesForMimeType(db, "image/jpeg")), "org.example.thumbnail public.jpeg");
    NALOUTTypeDBClose(db);
}

// ---------------------------------------------------------------------------
// The database handle
// ---------------------------------------------------------------------------

TEST(MimeTypeDatabase, AnswersWithTheHandlesConventions) {
    const char* const sources[] = {kMatchingFile.c_str(), nullptr};
    NALOUTTypeDB* db = NALOUTTypeDBOpen(sources);
    ASSERT_NE(db, nullptr);

    errno = 0;
    EXPECT_EQ(takeCString(NALOUTTypeDBGetTypesForMimeType(db, " Image/JPEG; q=0.5")),
              "org.example.thumbnail public.jpeg");
    EXPECT_EQ(takeCString(NALOUTTypeDBGetTypesForMimeType(db, "text/plain")),
              "public.plain-text public.utf8-plain-text");
    EXPECT_EQ(takeCString(NALOUTTypeDBGetMimeTypes(db, "public.jpeg")), "image/jpeg image/pjpeg");
    for (const char* none : {"image/png", "", "; charset=utf-8", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(NALOUTTypeDBGetTypesForMimeType(db, none), nullptr) << (none == nullptr ? "null" : none);
    }
    for (const char* none : {"public.image", "public.png", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(NALOUTTypeDBGetMimeTypes(db, none), nullptr) << (none == nullptr ? "null" : none);
    }
    EXPECT_EQ(errno, 0) << "an answer, none included, leaves errno alone";

    errno = 0;
    EXPECT_EQ(NALOUTTypeDBGetMimeTypes(nullptr, "public.jpeg"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBGetTypesForMimeType(nullptr, "image/jpeg"), nullptr);
    EXPECT_EQ(errno, EINVAL);

    NALOUTTypeDBClose(db);
}

// ---------------------------------------------------------------------------
// The C entry points. They answer from the process-wide registry, read from the
// fixed default path: these tests run only through run_with_default_file.sh with
// mime/matching.xml at that path.
// ---------------------------------------------------------------------------

bool runsWithMatchingFileAsDefault() {
    const char* defaultFile = std::getenv("NALOUT_DEFAULT_FILE");
    return defaultFile != nullptr && defaultFile == kMatchingFile;
}

TEST(MimeCEntry, AnswerLikeTheRegistryOfTheSameFile) {
    if (!runsWithMatchingFileAsDefault()) {
        GTEST_SKIP() << "needs " << kMatchingFile << " at the default path (run through run_with_default_file.sh)";
    }
    SyslogCapture log;
    EXPECT_EQ(takeCString(NALOUTTypeGetTypesForMimeType(" Image/JPEG; q=0.5")), "org.example.thumbnail public.jpeg");
    EXPECT_EQ(log.lines(), std::vector<LogLine>{}) << "the default file should load cleanly";
    EXPECT_EQ(takeCString(NALOUTTypeGetTypesForMimeType("text/plain")), "public.plain-text public.utf8-plain-text");
    EXPECT_EQ(takeCString(NALOUTTypeGetTypesForMimeType("image/pjpeg")), "public.jpeg");
    for (const char* none : {"image/png", "", "; charset=utf-8", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(NALOUTTypeGetTypesForMimeType(none), nullptr) << (none == nullptr ? "null" : none);
    }

    EXPECT_EQ(takeCString(NALOUTTypeGetMimeTypes("public.jpeg")), "image/jpeg image/pjpeg");
    EXPECT_EQ(takeCString(NALOUTTypeGetMimeTypes("org.example.repeat")), "text/x-repeat TEXT/X-REPEAT; version=2");
    for (const char* none : {"public.image", "public.png", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(NALOUTTypeGetMimeTypes(none), nullptr) << (none == nullptr ? "null" : none);
    }
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

}  // namespace
