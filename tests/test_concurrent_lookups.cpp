// SPDX-License-Identifier: MIT
// Many threads asking one registry at once. After construction a registry is only
// read, so every query may run on any number of threads: each must then answer
// exactly what it answers alone. Run under ThreadSanitizer (the tsan preset) this
// also shows that no query writes shared state unguarded, the extension index that
// the first file-name query builds and the MIME index of the first MIME-type query
// included.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "RunTogether.h"
#include "SyslogCapture.h"

using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

const std::string shippedFile = std::string(NALOUT_SOURCE_DIR) + "/data/uttype.xml";

// Every answer the registry gives about its stored types, in one string per type.
std::vector<std::string> allAnswers(const NALOUTTypeMapping& registry) {
    std::vector<std::string> answers;
    for (const auto& entry : registry.getTypes()) {
        const std::string& id = entry.first;
        std::string answer = id + "|" + registry.getTypeDesc(id) + "|" + registry.getTypeExts(id) + "|";
        for (const std::string& ext : entry.second.getOwnExts()) {
            for (const std::string& match : registry.getTypesForFileName("file." + ext)) {
                answer += match + ",";
            }
        }
        answer += registry.conformsTo(id, "public.data") ? "data" : "-";
        answer += registry.conformsTo(id, "public.item") ? "item" : "-";
        answer += "|" + registry.getPreferredMimeType(id) + "|" + registry.getPreferredExtension(id) + "|";
        for (const std::string& mimeType : registry.getTypeMimeTypes(id)) {
            for (const std::string& match : registry.getTypesForMimeType(mimeType)) {
                answer += match + ",";
            }
        }
        for (const std::vector<std::string>& list :
             {registry.getSupertypes(id), registry.getSubtypes(id), registry.getTypeExtSet(id)}) {
            answer += "|";
            for (const std::string& word : list) {
                answer += word + ",";
            }
        }
        answers.push_back(answer);
    }
    return answers;
}

TEST(ConcurrentLookups, ManyThreadsOnOneRegistryAnswerAsOneThreadDoes) {
    nalout_test::SyslogCapture log;
    std::vector<std::string> expected;
    {
        const NALOUTTypeMapping alone(shippedFile);
        expected = allAnswers(alone);
    }
    ASSERT_GT(expected.size(), 100u);

    // A fresh registry, so that the threads also race to build the extension index.
    const NALOUTTypeMapping shared(shippedFile);
    ASSERT_TRUE(shared.isValid());
    constexpr int threadCount = 8;
    constexpr int rounds = 3;
    std::vector<std::vector<std::string>> seen(threadCount * rounds);
    nalout_test::runTogether(threadCount, [&](int t) {
        for (int round = 0; round < rounds; ++round) {
            seen[t * rounds + round] = allAnswers(shared);
        }
    });
    for (const std::vector<std::string>& answers : seen) {
        EXPECT_EQ(answers, expected);
    }
    EXPECT_TRUE(log.lines().empty()) << "lookups log nothing";
}

}  // namespace
