// SPDX-License-Identifier: MIT
// What small shared-mime-info packages, made by each test, say through the public
// calls: a magic offset, a value's escapes, which comment describes a type, the
// languages a translation serves, glob syntax, how detection ranks globs, the
// order of rules of one priority, a name that many types share, and a declared
// type's icon. Each is asked of the registry and of a database compiled from the
// same sources, which answer alike.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "NALOUTDiagnostic.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::SyslogCapture;
using Strings = std::vector<std::string>;

class ScratchDirectory {
  public:
    ScratchDirectory() {
        char name[] = "/tmp/nalout-package-details.XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
    }
    ~ScratchDirectory() { EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0); }
    std::string path;
};

std::string derived(const std::string& mimeType) {
    std::string id = "org.freedesktop.mime." + mimeType;
    id[id.find('/')] = '.';
    return id;
}

// A package of the given mime-type elements, written into the scratch directory
// under name.
std::string package(const ScratchDirectory& scratch, const std::string& name, const std::string& mimeTypes) {
    const std::string path = scratch.path + "/" + name;
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n"
                           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                        << mimeTypes << "</mime-info>\n";
    return path;
}

// The sources read as a registry and compiled into a database, with what their
// reading told.
struct Answerers {
    SyslogCapture log;
    std::vector<NALOUTDiagnostic> told;
    std::unique_ptr<NALOUTTypeMapping> registry;
    std::unique_ptr<NALOUTTypeDatabase> compiled;

    Answerers(const ScratchDirectory& scratch, const Strings& sources) {
        registry = std::make_unique<NALOUTTypeMapping>(
            sources, [this](const NALOUTDiagnostic& diagnostic) { told.push_back(diagnostic); });
        const std::string database = scratch.path + "/types.db";
        EXPECT_EQ(NALOUTTypeDatabase::compile(&sources, database), 0);
        compiled = NALOUTTypeDatabase::open(database, &sources);
        EXPECT_NE(compiled, nullptr);
        EXPECT_TRUE(compiled != nullptr && compiled->isCompiled());
    }

    // check(name, answerer) for both; the database only when it opened.
    template <typename Check>
    void each(Check check) const {
        {
            SCOPED_TRACE("registry");
            check(*registry);
        }
        if (compiled) {
            SCOPED_TRACE("compiled database");
            check(*compiled);
        }
    }
};

std::string mimeTypeOfData(const NALOUTTypeMapping& registry, const std::string& name, const std::string& data) {
    return registry.getMimeTypeForData(name, data.data(), data.size());
}
std::string mimeTypeOfData(const NALOUTTypeDatabase& database, const std::string& name, const std::string& data) {
    return database.getMimeTypeForData(name, data.data(), data.size());
}

// An offset range of one offset, N:N, is as good as N.
TEST(PackageMagic, AnOffsetRangeOfOneOffset) {
    ScratchDirectory scratch;
    const Answerers answerers(scratch,
                              {package(scratch, "offsets.xml",
                                       "<mime-type type=\"application/x-at-four\"><magic>"
                                       "<match type=\"string\" offset=\"4:4\" value=\"x\"/></magic></mime-type>\n")});
    EXPECT_TRUE(answerers.told.empty()) << answerers.told.front().message;
    answerers.each([](const auto& answerer) {
        EXPECT_EQ(mimeTypeOfData(answerer, "", "abcdx"), "application/x-at-four");
        EXPECT_EQ(mimeTypeOfData(answerer, "", "abcx"), "text/plain");
        EXPECT_EQ(mimeTypeOfData(answerer, "", "abcdex"), "text/plain");
    });
}

// A string value's C escapes: \x takes at most two hexadecimal digits and \0 at
// most three octal ones; the digits after them are bytes of their own.
TEST(PackageMagic, EscapesTakeTheirDigitsAndNoMore) {
    const struct {
        const char* value;  // as the package writes it
        std::string matched;
        std::string unmatched;
    } cases[] = {
        {"\\x41B", "AB", "\x1b"}, {"\\x4g", "\x04g", "Og"},
        {"\\1012", "A2", "B2"},   {"\\0x", std::string("\0x", 2), "x"},
        {"a\\tb", "a\tb", "atb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ScratchDirectory scratch;
        const Answerers answerers(
            scratch, {package(scratch, "escapes.xml",
                              std::string("<mime-type type=\"application/x-escaped\"><magic priority=\"90\">"
                                          "<match type=\"string\" offset=\"0\" value=\"") +
                                  c.value + "\"/></magic></mime-type>\n")});
        EXPECT_TRUE(answerers.told.empty());
        answerers.each([&c](const auto& answerer) {
            EXPECT_EQ(mimeTypeOfData(answerer, "", c.matched), "application/x-escaped");
            EXPECT_NE(mimeTypeOfData(answerer, "", c.unmatched), "application/x-escaped");
        });
    }
}

// Of a mime-type's untranslated comments the first is its description, whatever
// comes after it; translations do not count.
TEST(PackageComments, TheFirstUntranslatedCommentDescribes) {
    ScratchDirectory scratch;
    const Answerers answerers(scratch, {package(scratch, "comments.xml",
                                                "<mime-type type=\"application/x-commented\">"
                                                "<comment xml:lang=\"de\">Deutsch</comment><comment>First</comment>"
                                                "<comment>Second</comment><comment xml:lang=\"fr\">Francais</comment>"
                                                "<comment>Third</comment></mime-type>\n")});
    answerers.each([](const auto& answerer) {
        EXPECT_EQ(answerer.getTypeDesc(derived("application/x-commented")), "First");
        EXPECT_EQ(answerer.getTypeDescForLanguages(derived("application/x-commented"), {"xx"}), "First");
    });
}

// Which translation serves a list of locale names: C and POSIX ask for the
// untranslated text, and stop the list there; a tag written with a hyphen
// (pt-BR) serves the locale name with an underscore (pt_BR), encoding and
// modifier taken off.
TEST(PackageLanguages, WhichTranslationServes) {
    ScratchDirectory scratch;
    const Answerers answerers(scratch, {package(scratch, "translated.xml",
                                                "<mime-type type=\"application/x-translated\">"
                                                "<comment>Plain</comment><comment xml:lang=\"de\">Deutsch</comment>"
                                                "<comment xml:lang=\"pt-BR\">Brasileiro</comment></mime-type>\n")});
    const struct {
        Strings languages;
        const char* expected;
    } cases[] = {
        {{"POSIX", "de"}, "Plain"},   {{"C", "de"}, "Plain"},    {{"POSIX"}, "Plain"},
        {{"xx", "de"}, "Deutsch"},    {{"pt_BR"}, "Brasileiro"}, {{"pt_BR.UTF-8"}, "Brasileiro"},
        {{"pt_PT", "de"}, "Deutsch"},
    };
    for (const auto& c : cases) {
        std::string list;
        for (const std::string& language : c.languages) {
            list += language + ":";
        }
        SCOPED_TRACE(list);
        answerers.each([&c](const auto& answerer) {
            EXPECT_EQ(answerer.getTypeDescForLanguages(derived("application/x-translated"), c.languages), c.expected);
        });
    }
}

// Glob syntax as fnmatch(3) reads it: a ']' first in a bracket expression is
// one of its members, a character class, a negation by '^' (or '!'), '?', and
// a range. Each pattern alone in a package, and names it matches and does not.
TEST(PackageGlobs, SyntaxAsFnmatchReadsIt) {
    const struct {
        const char* pattern;
        Strings matching;
        Strings notMatching;
    } cases[] = {
        {"x[]]", {"x]", "X]"}, {"x", "x]]", "xa"}},   {"*.[[:digit:]]", {"a.1", "b.0"}, {"a.x", "a.12", "a."}},
        {"*.[^a]", {"x.b", "x.1"}, {"x.a", "x.bb"}},  {"*.[!a]", {"x.b"}, {"x.a"}},
        {"*.c?", {"x.cc", "x.c1"}, {"x.c", "x.ccc"}}, {"*.[1-9]", {"page.9", "page.1", "page.5"}, {"page.0", "page.a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        ScratchDirectory scratch;
        const Answerers answerers(scratch, {package(scratch, "glob.xml",
                                                    std::string("<mime-type type=\"application/x-globbed\"><glob "
                                                                "pattern=\"") +
                                                        c.pattern + "\"/></mime-type>\n")});
        answerers.each([&c](const auto& answerer) {
            for (const std::string& name : c.matching) {
                EXPECT_EQ(answerer.getRankedTypesForFileName(name), Strings{derived("application/x-globbed")}) << name;
                EXPECT_EQ(answerer.getMimeTypeForFileName(name), "application/x-globbed") << name;
            }
            for (const std::string& name : c.notMatching) {
                EXPECT_EQ(answerer.getRankedTypesForFileName(name), Strings{}) << name;
            }
        });
    }
}

// Detection ranks the globs that match a name by weight, the heavier first, not
// by their length: READ* at 60 before README* at 50, and with bytes that tell
// neither apart the heavier decides.
TEST(PackageDetection, MatchingGlobsRankByWeight) {
    ScratchDirectory scratch;
    const Answerers answerers(
        scratch, {package(scratch, "globs.xml",
                          "<mime-type type=\"text/x-readme\"><glob pattern=\"README*\" weight=\"50\"/></mime-type>\n"
                          "<mime-type type=\"text/x-read\"><glob pattern=\"READ*\" weight=\"60\"/></mime-type>\n")});
    const std::string text = "some words";
    answerers.each([&text](const auto& answerer) {
        EXPECT_EQ(answerer.getTypesForData("READMEx", text.data(), text.size()),
                  (Strings{derived("text/x-read"), derived("text/x-readme")}));
        EXPECT_EQ(answerer.getMimeTypeForData("READMEx", text.data(), text.size()), "text/x-read");
        EXPECT_EQ(answerer.getRankedTypesForFileName("READMEx"), Strings{derived("text/x-read")});
    });
}

// Magic rules of one priority that both match are tried in the order of their
// MIME types as the packages write them (byte order, as the platform's compiled
// magic file lists them), whichever package or element comes first: where the
// packages' MIME types are merged with their letter case folded, an upper-case
// X-zeta comes before x-alpha all the same.
TEST(PackageDetection, EqualPrioritiesGoByMimeType) {
    const auto rule = [](const std::string& mimeType, const std::string& value) {
        return "<mime-type type=\"" + mimeType + "\"><magic priority=\"60\"><match type=\"string\" offset=\"0\" " +
               "value=\"" + value + "\"/></magic></mime-type>\n";
    };
    const std::string data = "SAME and more";
    ScratchDirectory scratch;
    const struct {
        std::string first;
        std::string second;
        const char* expected;
    } pairs[] = {
        {rule("application/x-zeta", "SAME"), rule("application/x-alpha", "SA"), "application/x-alpha"},
        {rule("application/x-alpha", "SA"), rule("application/x-zeta", "SAME"), "application/x-alpha"},
        {rule("application/x-alpha", "SA"), rule("application/X-zeta", "SAME"), "application/X-zeta"},
        {rule("application/X-zeta", "SAME"), rule("application/x-alpha", "SA"), "application/X-zeta"},
    };
    for (const auto& pair : pairs) {
        const std::string oneFile = package(scratch, "both.xml", pair.first + pair.second);
        const std::string firstFile = package(scratch, "first.xml", pair.first);
        const std::string secondFile = package(scratch, "second.xml", pair.second);
        for (const Strings& sources : {Strings{oneFile}, Strings{firstFile, secondFile}}) {
            SCOPED_TRACE(pair.first + pair.second + (sources.size() > 1 ? "in two packages" : "in one package"));
            const Answerers answerers(scratch, sources);
            answerers.each([&](const auto& answerer) { EXPECT_EQ(mimeTypeOfData(answerer, "", data), pair.expected); });
        }
    }
}

// Twenty types share *.x, and the bytes are the eighteenth's: it comes first,
// and the others after it, each once, in the order read.
TEST(PackageDetection, ANameOfManyTypesListsEachOnce) {
    std::string mimeTypes;
    for (int i = 1; i <= 20; ++i) {
        mimeTypes += "<mime-type type=\"application/x-shared-" + std::to_string(i) + "\"><glob pattern=\"*.x\"/>" +
                     (i == 18 ? "<magic><match type=\"string\" offset=\"0\" value=\"EIGHTEEN\"/></magic>" : "") +
                     "</mime-type>\n";
    }
    ScratchDirectory scratch;
    const Answerers answerers(scratch, {package(scratch, "shared.xml", mimeTypes)});
    Strings expected{derived("application/x-shared-18")};
    for (int i = 1; i <= 20; ++i) {
        if (i != 18) {
            expected.push_back(derived("application/x-shared-" + std::to_string(i)));
        }
    }
    const std::string data = "EIGHTEEN";
    answerers.each([&](const auto& answerer) {
        EXPECT_EQ(answerer.getTypesForData("a.x", data.data(), data.size()), expected);
        EXPECT_EQ(answerer.getMimeTypeForData("a.x", data.data(), data.size()), "application/x-shared-18");
    });
}

// Without packages, a declared type's icons follow the platform's rule for the
// first of its MIME types.
TEST(DeclaredIcons, FromTheFirstMimeType) {
    ScratchDirectory scratch;
    const std::string declarations = scratch.path + "/declared.xml";
    std::ofstream(declarations)
        << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>UTExportedTypeDeclarations</key><array>"
           "<dict><key>UTTypeIdentifier</key><string>org.example.two-mime-types</string>"
           "<key>UTTypeTagSpecification</key><dict><key>public.mime-type</key>"
           "<array><string>image/x-first</string><string>audio/x-second</string></array></dict></dict>"
           "</array></dict></plist>\n";
    const Answerers answerers(scratch, {declarations});
    answerers.each([](const auto& answerer) {
        EXPECT_EQ(answerer.getIconName("org.example.two-mime-types"), "image-x-first");
        EXPECT_EQ(answerer.getGenericIconName("org.example.two-mime-types"), "image-x-generic");
    });
}

}  // namespace
