// SPDX-License-Identifier: MIT
// The interactive inspector, run in a child process on real file descriptors:
// standard input from a file holding the scripted input, standard output and
// standard error to files the test reads back byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::ChildRun;
using nalout_test::SyslogCapture;

// Exit statuses of the child.
constexpr int kChildClean = 0;
constexpr int kChildLogged = 3;

// Runs registry.testProg() in a child whose standard input reads `input`. The
// child's exit status says whether it logged anything.
ChildRun inspect(const NALOUTTypeMapping& registry, const std::string& input) {
    return nalout_test::runInChild(input, [&registry] {
        SyslogCapture log;
        registry.testProg();
        return log.lines().empty() ? kChildClean : kChildLogged;
    });
}

const std::string kPrompt = "input some UTType: \n";

std::string summary(const std::string& id, const std::string& desc, const std::string& exts) {
    return "======Type Summary=====\n"
           "Type ID:       " +
           id + "\nType Desc:     " + desc + "\nIncluded exts: " + exts + "\n=======================\n";
}

std::string notFound(const std::string& word) {
    return "Can't find type with id = " + word + "\n";
}

const std::string kParent = summary("test.parent", "Parent type", "par ch1 ch2");
const std::string kChild = summary("test.child", "Child type", "ch1 ch2");

struct Case {
    const char* name;
    std::string input;
    std::string expectedOut;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class InspectorDialogue : public ::testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() { registry = new NALOUTTypeMapping(nalout_test::dataFile("testprog/summaries.xml")); }
    static void TearDownTestSuite() {
        delete registry;
        registry = nullptr;
    }
    static NALOUTTypeMapping* registry;
};
NALOUTTypeMapping* InspectorDialogue::registry = nullptr;

TEST_P(InspectorDialogue, WritesExactlyTheDialogue) {
    ASSERT_TRUE(registry->isValid());
    const ChildRun session = inspect(*registry, GetParam().input);
    EXPECT_EQ(session.out, GetParam().expectedOut);
    EXPECT_EQ(session.err, "");
    EXPECT_EQ(session.exitStatus, kChildClean) << "the inspector wrote to the system log";
}

INSTANTIATE_TEST_SUITE_P(
    Inspector, InspectorDialogue,
    ::testing::Values(
        // The whole layout spelled out once; the other cases build it with summary().
        Case{"SummaryLayout", "test.parent\n",
             "input some UTType: \n"
             "======Type Summary=====\n"
             "Type ID:       test.parent\n"
             "Type Desc:     Parent type\n"
             "Included exts: par ch1 ch2\n"
             "=======================\n"},
        Case{"InputEndsAtOnce", "", kPrompt}, Case{"OnlyWhitespace", " \n\t\r\n\v\f\n", kPrompt},
        Case{"SeveralWordsOnOneLine", "test.parent \t test.child\ttest.nope  test.parent\n",
             kPrompt + kParent + kChild + notFound("test.nope") + kParent},
        Case{"CrLfLineEnds", "test.child\r\ntest.nope\r\n", kPrompt + kChild + notFound("test.nope")},
        Case{"BlankLinesAndLeadingSpaces", "\n\n   \n   test.child\n\n\t\n", kPrompt + kChild},
        Case{"LastWordWithoutLineEnd", "test.nope\ntest.child", kPrompt + notFound("test.nope") + kChild},
        Case{"EmptyDescription", "test.no-description\n",
             kPrompt + "======Type Summary=====\nType ID:       test.no-description\nType Desc:     \n"
                       "Included exts: nd\n=======================\n"},
        Case{"EmptyCollection", "test.no-extensions\n",
             kPrompt + "======Type Summary=====\nType ID:       test.no-extensions\n"
                       "Type Desc:     No extensions\nIncluded exts: \n=======================\n"},
        Case{"OtherLetterCase", "Test.Parent TEST.CHILD\n", kPrompt + notFound("Test.Parent") + notFound("TEST.CHILD")},
        // Only whitespace separates words: punctuation and quotes stay in the word.
        Case{"WordTakenVerbatim", "test.parent, \"test.child\" test.parent\\\n",
             kPrompt + notFound("test.parent,") + notFound("\"test.child\"") + notFound("test.parent\\")}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A registry whose file failed to load holds nothing: every word is not found, and
// the dialogue goes on to the end of the input.
TEST(InspectorOnFailedRegistry, AnswersEveryWordNotFound) {
    SyslogCapture loadLog;
    const NALOUTTypeMapping registry(nalout_test::dataFile("testprog/no-such-file.xml"));
    ASSERT_FALSE(registry.isValid());
    const ChildRun session = inspect(registry, "test.parent\ntest.child\n");
    EXPECT_EQ(session.out, kPrompt + notFound("test.parent") + notFound("test.child"));
    EXPECT_EQ(session.err, "");
    EXPECT_EQ(session.exitStatus, kChildClean);
}

}  // namespace
