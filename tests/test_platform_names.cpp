// SPDX-License-Identifier: MIT
// The platform's answers. By name: for every pattern of the machine's own MIME
// database (/usr/share/mime/globs2), its own sample name gets, as a string, the
// MIME type GIO's g_content_type_guess gives it by name, from the registry of the
// platform's packages and the shipped declarations and from a database compiled
// from them, but for the deliberate differences listed here (as in the README).
// By content: the machine's own files and the test samples get GIO's guess from
// the same bytes.
#include <dirent.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "Prerequisites.h"
#include "SyslogCapture.h"
#include "SystemMimeDatabase.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

constexpr auto& kPackages = nalout_test::kSystemPackages;
constexpr auto& kGlobs = nalout_test::kSystemGlobs;
using nalout_test::sampleNameOf;

// Pattern -> why this library answers otherwise than GIO for it (the README's list).
const std::map<std::string, std::string> kDeliberate = {
    {"*.otf", "an OpenType font, where GIO picks an OpenDocument formula template at a tie"},
    {"*.pot", "a gettext translation template, where GIO picks a PowerPoint template at a tie"},
    {"*.opus", "the platform's own Opus type, where GIO picks its generic Ogg audio at a tie"},
};

std::string gioByName(const std::string& name) {
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
    std::string answer = type != nullptr ? type : "";
    g_free(type);
    return answer;
}

TEST(PlatformNames, EachPatternsSampleGetsGiosMimeType) {
    NALOUT_SKIP_UNLESS(nalout_test::haveSystemDatabase(), nalout_test::kNoSystemDatabase);
    nalout_test::SyslogCapture log;
    const std::vector<std::string> sources{kPackages, NALOUT_SHIPPED_DATA_FILE};
    const NALOUTTypeMapping registry(sources);
    char directory[] = "/tmp/nalout-platform-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string database = std::string(directory) + "/uttype.db";
    ASSERT_EQ(NALOUTTypeDatabase::compile(&sources, database), 0);
    const std::unique_ptr<NALOUTTypeDatabase> compiled = NALOUTTypeDatabase::open(database, &sources);
    unlink(database.c_str());
    rmdir(directory);
    ASSERT_NE(compiled, nullptr);

    std::ifstream globs(kGlobs);
    std::set<std::string> differencesSeen;
    std::size_t patterns = 0;
    for (std::string line; std::getline(globs, line);) {
        if (line.empty() || line[0] == '#' || line.find("__NOGLOBS__") != std::string::npos) {
            continue;
        }
        // weight:type:pattern[:flags]
        std::istringstream fields(line);
        std::string weight, type, pattern;
        std::getline(fields, weight, ':');
        std::getline(fields, type, ':');
        std::getline(fields, pattern, ':');
        ++patterns;
        const std::string name = sampleNameOf(pattern);
        const std::string gio = gioByName(name);
        const std::string ours = registry.getMimeTypeForFileName(name);
        EXPECT_EQ(compiled->getMimeTypeForFileName(name), ours) << name;
        if (ours == gio) {
            continue;
        }
        const auto deliberate = kDeliberate.find(pattern);
        if (deliberate != kDeliberate.end()) {
            differencesSeen.insert(pattern);
            continue;
        }
        ADD_FAILURE() << pattern << " (" << type << "): " << name << " is " << gio << " for GIO, " << ours << " here";
    }
    EXPECT_GT(patterns, 500u);
    for (const std::string& pattern : differencesSeen) {
        std::cout << "deliberately unlike GIO: " << pattern << ": " << kDeliberate.at(pattern) << "\n";
    }
}

std::string gioGuess(const std::string& name, const std::string& bytes) {
    gchar* type = g_content_type_guess(name.empty() ? nullptr : name.c_str(),
                                       reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    std::string answer = type != nullptr ? type : "";
    g_free(type);
    return answer;
}

// The first 64 KiB of a file, as detection reads at most.
std::string firstBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(64 * 1024, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Detection by content: the machine's own files (its MIME packages, the first
// programs of /usr/bin, a few of /etc) and the test samples, each with its name and
// the same first bytes, and the samples without a name, get the MIME type GIO's
// g_content_type_guess gives, as a string. Where only the shipped declarations
// know the name's extension (GIO has no pattern for it), the name decides here:
// that is deliberate and not counted.
TEST(PlatformContent, TheMachinesFilesGetGiosGuess) {
    struct stat status;
    NALOUT_SKIP_UNLESS(stat(kPackages, &status) == 0, nalout_test::kNoSystemDatabase);
    nalout_test::SyslogCapture log;
    const NALOUTTypeMapping registry(std::vector<std::string>{kPackages, NALOUT_SHIPPED_DATA_FILE});
    std::vector<std::string> files;
    const auto addDirectory = [&files](const std::string& directory, std::size_t most) {
        std::vector<std::string> found;
        if (DIR* listing = opendir(directory.c_str())) {
            while (const dirent* entry = readdir(listing)) {
                const std::string path = directory + "/" + entry->d_name;
                struct stat status;
                if (entry->d_name[0] != '.' && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                    found.push_back(path);
                }
            }
            closedir(listing);
        }
        std::sort(found.begin(), found.end());
        found.resize(std::min(found.size(), most));
        files.insert(files.end(), found.begin(), found.end());
    };
    addDirectory(kPackages, 1000);
    addDirectory("/usr/bin", 300);
    addDirectory(NALOUT_TEST_DATA_DIR "/magic", 1000);
    for (const char* file : {"/etc/passwd", "/etc/os-release", "/etc/hostname", "/etc/ld.so.cache"}) {
        if (stat(file, &status) == 0) {
            files.push_back(file);
        }
    }
    std::size_t compared = 0;
    for (const std::string& path : files) {
        const std::string name = path.substr(path.rfind('/') + 1);
        const std::string bytes = firstBytes(path);
        const std::string gio = gioGuess(name, bytes);
        const std::string ours = registry.getMimeTypeForData(name, bytes.data(), bytes.size());
        ++compared;
        if (ours == gio) {
            continue;
        }
        const std::string gioByItsName = gioByName(name);
        if ((gioByItsName.empty() || gioByItsName == "application/octet-stream") &&
            !registry.getRankedTypesForFileName(name).empty()) {
            continue;  // an extension only the shipped declarations know
        }
        ADD_FAILURE() << path << ": " << gio << " for GIO, " << ours << " here";
    }
    EXPECT_GT(compared, 50u);
    DIR* samples = opendir(NALOUT_TEST_DATA_DIR "/magic");
    ASSERT_NE(samples, nullptr);
    while (const dirent* entry = readdir(samples)) {
        const std::string path = std::string(NALOUT_TEST_DATA_DIR "/magic/") + entry->d_name;
        struct stat status;
        if (entry->d_name[0] == '.' || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        const std::string bytes = firstBytes(path);
        const std::string ours = registry.getMimeTypeForData("", bytes.data(), bytes.size());
        const std::string gio = gioGuess("", bytes);
        // GIO's answer, or one below it that the content tells beyond its rules.
        const std::vector<std::string> ourTypes = registry.getTypesForMimeType(ours);
        const std::vector<std::string> gioTypes = registry.getTypesForMimeType(gio);
        const bool below = !ourTypes.empty() && !gioTypes.empty() && registry.conformsTo(ourTypes[0], gioTypes[0]);
        EXPECT_TRUE(ours == gio || below) << path << ", by content alone: " << gio << " for GIO, " << ours << " here";
    }
    closedir(samples);
}

}  // namespace
