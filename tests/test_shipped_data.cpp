// SPDX-License-Identifier: MIT
// The type declaration file the project installs as the library's default.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::SyslogCapture;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

// Any run of whitespace separates, so no empty words arise and an empty text gives an empty list.
// The tests can then look for "c" as a whole word and not as a letter within "css".
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

// The file is loaded once for the whole suite and the tests share the registry. They must only
// read it: linking it again, for example, would change the answers for tests that run later.
class ShippedData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Capturing lasts only as long as this function, so the lines are copied out for the test
        // that checks them. It starts before the registry is built because loading happens in the
        // constructor.
        SyslogCapture log;
        registry = new NALOUTTypeMapping(NALOUT_SHIPPED_DATA_FILE);
        loadLog = new std::vector<nalout_test::LogLine>(log.lines());
    }
    // Deleted here and not at program exit, which ties the lifetime of both objects to the suite.
    static void TearDownTestSuite() {
        delete registry;
        delete loadLog;
    }
    // Null until SetUpTestSuite() has run, so it can't be used in initializers that run before the
    // tests.
    static NALOUTTypeMapping* registry;
    static std::vector<nalout_test::LogLine>* loadLog;
};
NALOUTTypeMapping* ShippedData::registry = nullptr;
std::vector<nalout_test::LogLine>* ShippedData::loadLog = nullptr;

TEST_F(ShippedData, LoadsWithoutAnyDiagnostic) {
    EXPECT_TRUE(registry->isValid());
    EXPECT_THAT(*loadLog, IsEmpty());
    // A lower bound, not an exact count, so that types can be added to the data while a file that
    // was largely lost still fails.
    EXPECT_GE(registry->getTypes().size(), 150u);
}

TEST_F(ShippedData, EveryConformedToTypeIsDeclared) {
    for (const auto& entry : registry->getTypes()) {
        EXPECT_EQ(entry.first, entry.second.getId());
        for (const std::string& parent : entry.second.getConformTo()) {
            // A map holds a key at most once, so 1 means declared. Loading would warn about the
            // missing parent as well, but this message also names the type that refers to it.
            EXPECT_EQ(registry->getTypes().count(parent), 1u) << entry.first << " conforms to undeclared " << parent;
        }
    }
}

TEST_F(ShippedData, GeneralTypesCollectTheirSpecificTypesExtensions) {
    // Only the listed extensions are required, so new types below these may bring more without
    // breaking the test.
    EXPECT_THAT(words(registry->getTypeExts("public.image")), IsSupersetOf({"png", "jpg", "jpeg", "gif", "svg"}));
    EXPECT_THAT(words(registry->getTypeExts("public.text")), IsSupersetOf({"txt", "html", "xml", "json", "c"}));
    EXPECT_THAT(words(registry->getTypeExts("public.data")), IsSupersetOf({"png", "txt", "pdf"}));
    // Compared exactly, unlike the general types above: the answer changes as soon as a subtype
    // with an extension is linked under this type.
    EXPECT_EQ(registry->getTypeExts("public.png"), "png");
}

TEST_F(ShippedData, Descriptions) {
    const struct {
        const char* id;
        const char* desc;
    } cases[] = {
        {"public.item", "Item"},   {"public.folder", "Folder"},
        {"public.text", "Text"},   {"public.plain-text", "Plain text"},
        {"public.image", "Image"}, {"public.jpeg", "JPEG image"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry->getTypeDesc(c.id), c.desc) << c.id;
    }
}

// The media types programs meet most, both ways round.
TEST_F(ShippedData, MediaTypesBothWays) {
    // The last entry has an empty extension: a folder has a MIME type but no filename extension,
    // and the lookup answers with an empty string.
    const struct {
        const char* id;
        const char* preferredMimeType;
        const char* preferredExtension;
    } types[] = {
        {"public.jpeg", "image/jpeg", "jpg"},        {"public.png", "image/png", "png"},
        {"public.plain-text", "text/plain", "txt"},  {"public.html", "text/html", "html"},
        {"com.adobe.pdf", "application/pdf", "pdf"}, {"com.pkware.zip-archive", "application/zip", "zip"},
        {"public.mp3", "audio/mpeg", "mp3"},         {"public.mpeg-4", "video/mp4", "mp4"},
        {"public.json", "application/json", "json"}, {"public.folder", "inode/directory", ""},
    };
    for (const auto& t : types) {
        EXPECT_EQ(registry->getPreferredMimeType(t.id), t.preferredMimeType) << t.id;
        EXPECT_EQ(registry->getPreferredExtension(t.id), t.preferredExtension) << t.id;
    }

    // Lookup by MIME type ignores case, as "Application/PDF" shows, and disregards parameters such
    // as the charset after the semicolon. An unknown type gives an empty list.
    const struct {
        const char* mimeType;
        std::vector<std::string> ids;
    } mimeTypes[] = {
        {"image/jpeg", {"public.jpeg"}},
        {"Application/PDF", {"com.adobe.pdf"}},
        // One type stands for text/plain: its charset variants claim no MIME type.
        {"text/plain; charset=utf-8", {"public.plain-text"}},
        {"application/x-zip-compressed", {"com.pkware.zip-archive"}},
        {"application/x-archive", {"org.freedesktop.static-library"}},
        // The platform's name and the registered one find the same type.
        {"application/x-yaml", {"public.yaml"}},
        {"application/yaml", {"public.yaml"}},
        {"image/heic", {"public.heif-standard"}},
        {"audio/mpeg", {"public.mp3"}},
        {"video/mp4", {"public.mpeg-4"}},
        {"application/x-nalout-unknown", {}},
    };
    for (const auto& m : mimeTypes) {
        // The complete list is compared, so a second type that claimed one of these MIME types
        // would fail here.
        EXPECT_EQ(registry->getTypesForMimeType(m.mimeType), m.ids) << m.mimeType;
    }
}

// Where the platform's MIME database tells kinds apart that one shipped type covers,
// each kind is a subtype of it: it conforms to the broader type, whose collection
// keeps its extensions.
TEST_F(ShippedData, PlatformKindsAreSubtypesOfTheBroaderType) {
    // Adding a kind takes more than its own declaration: it must name the broader type as a
    // parent, and the broader type must give up the MIME type.
    const struct {
        const char* id;
        const char* broader;
        const char* desc;
        const char* preferredMimeType;
        const char* preferredExtension;
    } kinds[] = {
        {"org.netpbm.portable-bitmap", "org.netpbm.portable-anymap", "Portable bitmap image", "image/x-portable-bitmap",
         "pbm"},
        {"org.netpbm.portable-graymap", "org.netpbm.portable-anymap", "Portable graymap image",
         "image/x-portable-graymap", "pgm"},
        {"org.netpbm.portable-pixmap", "org.netpbm.portable-anymap", "Portable pixmap image", "image/x-portable-pixmap",
         "ppm"},
        {"public.jpeg-2000-jpx", "public.jpeg-2000", "JPEG 2000 JPX image", "image/jpx", "jpf"},
        {"public.jpeg-2000-jpm", "public.jpeg-2000", "JPEG 2000 JPM image", "image/jpm", "jpm"},
        {"org.openxmlformats.presentationml.slideshow", "org.openxmlformats.presentationml.presentation",
         "Microsoft PowerPoint slide show", "application/vnd.openxmlformats-officedocument.presentationml.slideshow",
         "ppsx"},
        {"com.microsoft.word.dot", "com.microsoft.word.doc", "Microsoft Word 97-2003 template",
         "application/msword-template", "dot"},
        {"com.nikon.nrw-raw-image", "com.nikon.raw-image", "Nikon NRW raw image", "image/x-nikon-nrw", "nrw"},
        {"public.troff-man", "public.troff", "Manual page", "application/x-troff-man", "man"},
        {"org.gnu.emacs-lisp-source", "public.lisp-source", "Emacs Lisp source", "text/x-emacs-lisp", "el"},
        {"public.pkix-certificate", "public.x509-certificate", "PKIX certificate", "application/pkix-cert", "cer"},
    };
    for (const auto& k : kinds) {
        // Checks the relation itself. The collection tested below would also hold the extension if
        // the broader type simply declared it.
        EXPECT_TRUE(registry->conformsTo(k.id, k.broader)) << k.id;
        EXPECT_EQ(registry->getTypeDesc(k.id), k.desc) << k.id;
        EXPECT_EQ(registry->getPreferredMimeType(k.id), k.preferredMimeType) << k.id;
        EXPECT_EQ(registry->getPreferredExtension(k.id), k.preferredExtension) << k.id;
        // Searches whole words, so "man" must be an extension of its own in the collection of
        // "public.troff" and not part of a longer one.
        EXPECT_THAT(words(registry->getTypeExts(k.broader)), ::testing::Contains(k.preferredExtension)) << k.broader;
        // The broader type no longer claims the kind's MIME type.
        EXPECT_EQ(registry->getTypesForMimeType(k.preferredMimeType), std::vector<std::string>{k.id});
    }
    // The platform's names come first, registered or older names after them.
    EXPECT_EQ(registry->getPreferredMimeType("public.yaml"), "application/x-yaml");
    // "application/pkix-cert" belongs to the subtype "public.pkix-certificate" in the table above,
    // so the broader certificate type answers with a name of its own.
    EXPECT_EQ(registry->getPreferredMimeType("public.x509-certificate"), "application/x-x509-ca-cert");
    EXPECT_EQ(registry->getPreferredMimeType("com.microsoft.windows-executable"), "application/x-ms-dos-executable");
}

// Types reached through several conformance paths repeat their extensions in the
// collection; the set holds each once.
TEST_F(ShippedData, ExtensionSetOfTheRootHoldsEachExtensionOnce) {
    // The extensions of a type that reaches the root by two paths appear here twice, as in "a b
    // a", for which the set would hold just two entries.
    const std::vector<std::string> collection = words(registry->getTypeExts("public.item"));
    const std::vector<std::string> set = registry->getTypeExtSet("public.item");
    // Strictly smaller, so the test also fails if the shipped data no longer has a repeated
    // extension and the comparison would prove nothing.
    EXPECT_LT(set.size(), collection.size());
    // Both sides become std::set, which leaves order and repeats out: nothing may be lost or added
    // on the way from collection to set.
    EXPECT_EQ(std::set<std::string>(set.begin(), set.end()),
              std::set<std::string>(collection.begin(), collection.end()));
    // The comparison before can't see repeats, so this one does: a result "a a b" has 3 entries
    // but only 2 distinct ones.
    EXPECT_EQ(std::set<std::string>(set.begin(), set.end()).size(), set.size());
}

}  // namespace
