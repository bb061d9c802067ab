// SPDX-License-Identifier: MIT
// Detection against GIO on generated MIME packages (tests/differential): a bounded
// run, seeds 16, 21 and 23 (which between them show every kind of difference the
// larger run finds), compiled by update-mime-database for GIO's
// g_content_type_guess and read by the library. Every difference must be one of
// tests/differential/known-differences.txt, and every one listed there must still
// differ, so that the list is emptied as the fixes land. Skips where GIO's
// gio_guess, update-mime-database or the platform's freedesktop.org.xml is missing
// (fails under CI=true). The larger run is bench/bench_differential.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Differential.h"
#include "Prerequisites.h"

using namespace nalout_differential;

namespace {

// The sizes the list of known differences was made with
// (bench_differential --seed-list=16,21,23 --types=40 --cases=8 --list-known).
GeneratorSizes testSizes() {
    GeneratorSizes sizes;
    sizes.types = 40;
    sizes.casesPerType = 8;
    return sizes;
}
constexpr unsigned kSeeds[] = {16, 21, 23};

Tools testTools() {
    Tools tools;
    tools.gioGuess = NALOUT_GIO_GUESS;
    return tools;
}

}  // namespace

TEST(Differential, GeneratorIsReproducible) {
    const Generated first = generate(7, testSizes());
    const Generated again = generate(7, testSizes());
    ASSERT_EQ(first.packages.size(), again.packages.size());
    EXPECT_EQ(first.packages.front().text, again.packages.front().text);
    ASSERT_EQ(first.cases.size(), again.cases.size());
    for (std::size_t i = 0; i < first.cases.size(); ++i) {
        EXPECT_EQ(first.cases[i].name, again.cases[i].name) << first.cases[i].id;
        EXPECT_EQ(first.cases[i].data, again.cases[i].data) << first.cases[i].id;
    }
    // A variant writes the packages otherwise and keeps the cases.
    const Generated varied = generate(7, testSizes(), PriorityZeroAsOne | HostAsBig);
    ASSERT_EQ(first.cases.size(), varied.cases.size());
    EXPECT_EQ(first.cases.back().data, varied.cases.back().data);
}

TEST(Differential, EveryDifferenceFromGioIsKnown) {
    const Tools tools = testTools();
    std::string missing;
    NALOUT_SKIP_UNLESS(toolsPresent(tools, missing), missing);
    std::string error;
    const KnownDifferences list = readKnownDifferences(NALOUT_KNOWN_DIFFERENCES, error);
    ASSERT_EQ(error, "");
    // The cases answer as listed only beside the platform package the list was made
    // with (shared-mime-info 2.2's freedesktop.org.xml): another one is no fault of
    // the library's, and bench_differential --list-known makes its list.
    const unsigned long long platformBytes = fileBytes(tools.platformPackage);
    if (platformBytes != list.platformBytes) {
        GTEST_SKIP() << tools.platformPackage << " has " << platformBytes << " bytes; the list of known differences "
                     << "was made beside one of " << list.platformBytes << " bytes";
    }
    const std::map<std::string, std::string>& known = list.classOf;

    std::set<std::string> differing;
    std::size_t cases = 0;
    for (const unsigned seed : kSeeds) {
        const Generated generated = generate(seed, testSizes());
        const Outcome result = run(generated, tools);
        ASSERT_TRUE(result.ran) << result.failure;
        std::string failure;
        const std::vector<Difference> differences =
            explainDifferences(seed, testSizes(), generated, result, tools, failure);
        ASSERT_EQ(failure, "");
        cases += generated.cases.size();
        for (const Difference& difference : differences) {
            const Case& c = generated.cases[difference.index];
            differing.insert(c.id);
            EXPECT_EQ(known.count(c.id), 1u) << "a difference not in the list (" << difference.kind
                                             << "): " << describe(c, result.answers[difference.index]);
        }
    }
    for (const auto& entry : known) {
        EXPECT_EQ(differing.count(entry.first), 1u)
            << entry.first << " (" << entry.second << ") is now answered as GIO answers it: remove it from the list";
    }
    RecordProperty("cases", static_cast<int>(cases));
    RecordProperty("differences", static_cast<int>(differing.size()));
}
