// SPDX-License-Identifier: MIT
// The platform's answer by name: for every pattern of the machine's own MIME
// database (/usr/share/mime/globs2), its own sample name gets, as a string, the
// MIME type GIO's g_content_type_guess gives it by name, from the registry of the
// platform's packages and the shipped declarations and from a database compiled
// from them, but for the deliberate differences listed here (as in the README).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "SyslogCapture.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

constexpr char kPackages[] = "/usr/share/mime/packages";
constexpr char kGlobs[] = "/usr/share/mime/globs2";

// Pattern -> why this library answers otherwise than GIO for it (the README's list).
const std::map<std::string, std::string> kDeliberate = {
    {"*.otf", "an OpenType font, where GIO picks an OpenDocument formula template at a tie"},
    {"*.pot", "a gettext translation template, where GIO picks a PowerPoint template at a tie"},
    {"*.opus", "the platform's own Opus type, where GIO picks its generic Ogg audio at a tie"},
};

bool inContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// A file name a pattern matches: its wildcards filled in.
std::string sampleNameOf(const std::string& pattern) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*') {
            name += 'x';
        } else if (pattern[i] == '?') {
            name += 'a';
        } else if (pattern[i] == '[') {
            const std::size_t end = pattern.find(']', i + 2);
            name += pattern[i + 1];
            i = end == std::string::npos ? pattern.size() : end;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

std::string gioByName(const std::string& name) {
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
    std::string answer = type != nullptr ? type : "";
    g_free(type);
    return answer;
}

TEST(PlatformNames, EachPatternsSampleGetsGiosMimeType) {
    struct stat status;
    if (stat(kPackages, &status) != 0 || stat(kGlobs, &status) != 0) {
        if (inContinuousIntegration()) {
            FAIL() << "no shared-mime-info database here: CI installs it";
        }
        GTEST_SKIP() << "no shared-mime-info database here (Debian: shared-mime-info)";
    }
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

}  // namespace
