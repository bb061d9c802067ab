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

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

class ShippedData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        SyslogCapture log;
        registry = new NALOUTTypeMapping(NALOUT_SHIPPED_DATA_FILE);
        loadLog = new std::vector<nalout_test::LogLine>(log.lines());
    }
    static void TearDownTestSuite() {
        delete registry;
        delete loadLog;
    }
    static NALOUTTypeMapping* registry;
    static std::vector<nalout_test::LogLine>* loadLog;
};
NALOUTTypeMapping* ShippedData::registry = nullptr;
std::vector<nalout_test::LogLine>* ShippedData::loadLog = nullptr;

TEST_F(ShippedData, LoadsWithoutAnyDiagnostic) {
    EXPECT_TRUE(registry->isValid());
    EXPECT_THAT(*loadLog, IsEmpty());
    EXPECT_GE(registry->getTypes().size(), 150u);
}

TEST_F(ShippedData, EveryConformedToTypeIsDeclared) {
    for (const auto& entry : registry->getTypes()) {
        EXPECT_EQ(entry.first, entry.second.getId());
        for (const std::string& parent : entry.second.getConformTo()) {
            EXPECT_EQ(registry->getTypes().count(parent), 1u) << entry.first << " conforms to undeclared " << parent;
        }
    }
}

TEST_F(ShippedData, GeneralTypesCollectTheirSpecificTypesExtensions) {
    EXPECT_THAT(words(registry->getTypeExts("public.image")), IsSupersetOf({"png", "jpg", "jpeg", "gif", "svg"}));
    EXPECT_THAT(words(registry->getTypeExts("public.text")), IsSupersetOf({"txt", "html", "xml", "json", "c"}));
    EXPECT_THAT(words(registry->getTypeExts("public.data")), IsSupersetOf({"png", "txt", "pdf"}));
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

    const struct {
        const char* mimeType;
        std::vector<std::string> ids;
    } mimeTypes[] = {
        {"image/jpeg", {"public.jpeg"}},
        {"Application/PDF", {"com.adobe.pdf"}},
        // The charset variants of plain text declare it with a parameter.
        {"text/plain; charset=utf-8", {"public.plain-text", "public.utf16-plain-text", "public.utf8-plain-text"}},
        {"application/x-zip-compressed", {"com.pkware.zip-archive"}},
        {"application/x-archive", {"org.freedesktop.static-library", "public.archive"}},
        {"audio/mpeg", {"public.mp3"}},
        {"video/mp4", {"public.mpeg-4"}},
        {"application/x-nalout-unknown", {}},
    };
    for (const auto& m : mimeTypes) {
        EXPECT_EQ(registry->getTypesForMimeType(m.mimeType), m.ids) << m.mimeType;
    }
}

// Types reached through several conformance paths repeat their extensions in the
// collection; the set holds each once.
TEST_F(ShippedData, ExtensionSetOfTheRootHoldsEachExtensionOnce) {
    const std::vector<std::string> collection = words(registry->getTypeExts("public.item"));
    const std::vector<std::string> set = registry->getTypeExtSet("public.item");
    EXPECT_LT(set.size(), collection.size());
    EXPECT_EQ(std::set<std::string>(set.begin(), set.end()),
              std::set<std::string>(collection.begin(), collection.end()));
    EXPECT_EQ(std::set<std::string>(set.begin(), set.end()).size(), set.size());
}

}  // namespace
