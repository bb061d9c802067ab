// SPDX-License-Identifier: MIT
// The tool's pictures of the conformance hierarchy, run as a program: tree and
// graph, byte for byte, on a small hierarchy with a diamond, a cycle, a type that
// conforms to itself and a parent that no source declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestPaths.h"
#include "ToolRun.h"

namespace {

using nalout_test::dataFile;
using nalout_test::runTool;
using nalout_test::Stdout;
using nalout_test::ToolRun;

// public.image conforms to public.data and public.content, both below public.item;
// org.cycle.a -> b -> c -> a, c also below public.data; public.png also conforms to
// the undeclared x.undeclared (hence -q, which keeps the library's note about it
// off standard error).
const std::string kHierarchy = dataFile("hierarchy/diamond-and-cycle.xml");
const std::string kAwkward = dataFile("tool/awkward-hierarchy.xml");
const std::string kDelNames = dataFile("tool/del-names.xml");
const std::string kStackedDiamonds = dataFile("tool/stacked-diamonds.xml");

struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    std::string out;
    std::string err;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ToolHierarchy : public ::testing::TestWithParam<Case> {};

TEST_P(ToolHierarchy, ExactOutputAndStatus) {
    const Case& c = GetParam();
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
}

// The whole hierarchy as DOT: every declared type, the undeclared parent dashed
// with its edge, public.jpeg's two namings of public.image one edge, org.self's
// loop.
// public.data's tree, every level.
const std::string kPublicDataWholeTree =
    "public.data (dat shared)\n"
    "  org.cycle.c (c)\n"
    "    org.cycle.b (b shared)\n"
    "      org.cycle.a (a)\n"
    "        org.cycle.c (c) [cycle]\n"
    "  public.image (img)\n"
    "    public.jpeg (jpg jpeg shared)\n"
    "    public.png (png shared png)\n";

const std::string kWholeGraph = R"(digraph conformance {
  rankdir=RL;
  node [shape=box, fontname="Helvetica"];
  "org.cycle.a" [label="org.cycle.a\na"];
  "org.cycle.b" [label="org.cycle.b\nb shared"];
  "org.cycle.c" [label="org.cycle.c\nc"];
  "org.empty" [label="org.empty"];
  "org.empty-child" [label="org.empty-child"];
  "org.self" [label="org.self\nself"];
  "public.content" [label="public.content\ncnt"];
  "public.data" [label="public.data\ndat shared"];
  "public.image" [label="public.image\nimg"];
  "public.item" [label="public.item\nitm"];
  "public.jpeg" [label="public.jpeg\njpg jpeg shared"];
  "public.png" [label="public.png\npng shared png"];
  "x.undeclared" [label="x.undeclared", style=dashed];
  "org.cycle.a" -> "org.cycle.b";
  "org.cycle.b" -> "org.cycle.c";
  "org.cycle.c" -> "org.cycle.a";
  "org.cycle.c" -> "public.data";
  "org.empty-child" -> "org.empty";
  "org.self" -> "org.self";
  "public.content" -> "public.item";
  "public.data" -> "public.item";
  "public.image" -> "public.data";
  "public.image" -> "public.content";
  "public.jpeg" -> "public.image";
  "public.png" -> "public.image";
  "public.png" -> "x.undeclared" [style=dashed];
}
)";

INSTANTIATE_TEST_SUITE_P(
    Tool, ToolHierarchy,
    ::testing::Values(
        // The diamond twice, once below each of its sides; the cycle ends where
        // org.cycle.c comes back, marked.
        Case{"TreeDiamondAndCycle",
             {"-q", "-f", kHierarchy, "tree", "public.item"},
             0,
             "public.item (itm)\n"
             "  public.content (cnt)\n"
             "    public.image (img)\n"
             "      public.jpeg (jpg jpeg shared)\n"
             "      public.png (png shared png)\n"
             "  public.data (dat shared)\n"
             "    org.cycle.c (c)\n"
             "      org.cycle.b (b shared)\n"
             "        org.cycle.a (a)\n"
             "          org.cycle.c (c) [cycle]\n"
             "    public.image (img)\n"
             "      public.jpeg (jpg jpeg shared)\n"
             "      public.png (png shared png)\n",
             ""},
        // Entered from inside the cycle, the cycle ends at its own start.
        Case{"TreeFromInsideTheCycle",
             {"-q", "-f", kHierarchy, "tree", "org.cycle.a"},
             0,
             "org.cycle.a (a)\n"
             "  org.cycle.c (c)\n"
             "    org.cycle.b (b shared)\n"
             "      org.cycle.a (a) [cycle]\n",
             ""},
        Case{"TreeTypeConformingToItself",
             {"-f", kHierarchy, "tree", "org.self", "-q"},
             0,
             "org.self (self)\n  org.self (self) [cycle]\n",
             ""},
        Case{"TreeWithoutExtensions",
             {"-q", "-f", kHierarchy, "tree", "org.empty"},
             0,
             "org.empty\n  org.empty-child\n",
             ""},
        Case{"TreeDepthZeroIsTypeAlone",
             {"-q", "-f", kHierarchy, "tree", "--depth", "0", "public.item"},
             0,
             "public.item (itm)\n",
             ""},
        Case{"TreeDepthTwo",
             {"-q", "-f", kHierarchy, "tree", "public.data", "--depth=2"},
             0,
             "public.data (dat shared)\n"
             "  org.cycle.c (c)\n"
             "    org.cycle.b (b shared)\n"
             "  public.image (img)\n"
             "    public.jpeg (jpg jpeg shared)\n"
             "    public.png (png shared png)\n",
             ""},
        // The last --depth counts; a number too large to hold means every level.
        Case{"TreeLastDepthCounts",
             {"-q", "-f", kHierarchy, "--depth", "0", "tree", "org.self", "--depth", "99999999999999999999999"},
             0,
             "org.self (self)\n  org.self (self) [cycle]\n",
             ""},
        // Past the largest depth a size_t holds, every level: never a count that
        // wrapped round (2^64 to 0, 2^64 + 1 to 1, 2^65 to 0).
        Case{"TreeDepthTwoToTheSixtyFour",
             {"-q", "-f", kHierarchy, "tree", "public.data", "--depth", "18446744073709551616"},
             0,
             kPublicDataWholeTree,
             ""},
        Case{"TreeDepthTwoToTheSixtyFourPlusOne",
             {"-q", "-f", kHierarchy, "tree", "public.data", "--depth=18446744073709551617"},
             0,
             kPublicDataWholeTree,
             ""},
        Case{"TreeDepthTwoToTheSixtyFive",
             {"-q", "-f", kHierarchy, "tree", "public.data", "--depth", "36893488147419103232"},
             0,
             kPublicDataWholeTree,
             ""},
        Case{"TreeDepthLargestHeld",
             {"-q", "-f", kHierarchy, "tree", "public.data", "--depth", "18446744073709551615"},
             0,
             kPublicDataWholeTree,
             ""},
        // A line per path: 2^level lines for each level.
        Case{"TreeLinePerPath",
             {"-f", kStackedDiamonds, "tree", "test.top", "--depth", "2"},
             0,
             "test.top\n"
             "  test.level01.a\n"
             "    test.level02.a\n"
             "    test.level02.b\n"
             "  test.level01.b\n"
             "    test.level02.a\n"
             "    test.level02.b\n",
             ""},
        // Unknown as exts has it: reported, no line, exit 1. An undeclared parent
        // is no type of its own either.
        Case{"TreeUnknownType",
             {"-q", "-f", kHierarchy, "tree", "x.undeclared"},
             1,
             "",
             "nalotalven-uttype: unknown type: x.undeclared\n"},
        Case{"TreeOnFailedFile",
             {"-q", "-f", dataFile("tool/not-a-plist.xml"), "tree", "test.doc"},
             2,
             "",
             "nalotalven-uttype: unknown type: test.doc\n"},
        // --json: a node per line of the text, in its order, with its level, its
        // own extensions as the declaration splits them ("shared png" is one)
        // and whether it closes a cycle.
        Case{"TreeJson",
             {"-q", "-f", kHierarchy, "tree", "--json", "public.data", "--depth", "3"},
             0,
             R"({"type":"public.data","known":true,"nodes":[)"
             R"({"id":"public.data","level":0,"exts":["dat","shared"],"cycle":false},)"
             R"({"id":"org.cycle.c","level":1,"exts":["c"],"cycle":false},)"
             R"({"id":"org.cycle.b","level":2,"exts":["b","shared"],"cycle":false},)"
             R"({"id":"org.cycle.a","level":3,"exts":["a"],"cycle":false},)"
             R"({"id":"public.image","level":1,"exts":["img"],"cycle":false},)"
             R"({"id":"public.jpeg","level":2,"exts":["jpg","jpeg","shared"],"cycle":false},)"
             R"({"id":"public.png","level":2,"exts":["png","shared png"],"cycle":false}]})"
             "\n",
             ""},
        Case{"TreeJsonCycle",
             {"-q", "-f", kHierarchy, "tree", "--json", "org.self"},
             0,
             R"({"type":"org.self","known":true,"nodes":[{"id":"org.self","level":0,"exts":["self"],"cycle":false},)"
             R"({"id":"org.self","level":1,"exts":["self"],"cycle":true}]})"
             "\n",
             ""},
        Case{"TreeJsonUnknownType",
             {"-q", "-f", kHierarchy, "tree", "--json", "x.undeclared"},
             1,
             "{\"type\":\"x.undeclared\",\"known\":false}\n",
             "nalotalven-uttype: unknown type: x.undeclared\n"},
        // The picture's nodes and edges, in its order: drawn types with their
        // extensions, the grey and dashed ones by their kind alone.
        Case{"GraphJsonBelowTypes",
             {"-q", "-f", kHierarchy, "graph", "--json", "public.image", "nosuch.type"},
             1,
             R"({"nodes":[{"id":"public.content","kind":"outside"},{"id":"public.data","kind":"outside"},)"
             R"({"id":"public.image","kind":"type","exts":["img"]},)"
             R"({"id":"public.jpeg","kind":"type","exts":["jpg","jpeg","shared"]},)"
             R"({"id":"public.png","kind":"type","exts":["png","shared png"]},)"
             R"({"id":"x.undeclared","kind":"undeclared"}],"edges":[)"
             R"({"from":"public.image","to":"public.data"},{"from":"public.image","to":"public.content"},)"
             R"({"from":"public.jpeg","to":"public.image"},{"from":"public.png","to":"public.image"},)"
             R"({"from":"public.png","to":"x.undeclared"}]})"
             "\n",
             "nalotalven-uttype: unknown type: nosuch.type\n"},
        Case{"GraphJsonNothingToDraw",
             {"-q", "-f", kHierarchy, "graph", "--json", "nosuch.type"},
             1,
             "{\"nodes\":[],\"edges\":[]}\n",
             "nalotalven-uttype: unknown type: nosuch.type\n"},
        Case{"GraphWholeHierarchy", {"-q", "-f", kHierarchy, "graph"}, 0, kWholeGraph, ""},
        // Below the given types: each drawn once, however many TYPEs reach it;
        // the parents outside them in grey, identifier only, not followed; an
        // unknown TYPE reported, the others still drawn.
        Case{"GraphBelowTypes",
             {"-q", "-f", kHierarchy, "graph", "public.image", "org.cycle.b", "nosuch.type", "public.png"},
             1,
             R"(digraph conformance {
  rankdir=RL;
  node [shape=box, fontname="Helvetica"];
  "org.cycle.a" [label="org.cycle.a\na"];
  "org.cycle.b" [label="org.cycle.b\nb shared"];
  "org.cycle.c" [label="org.cycle.c\nc"];
  "public.content" [label="public.content", color=gray50, fontcolor=gray50];
  "public.data" [label="public.data", color=gray50, fontcolor=gray50];
  "public.image" [label="public.image\nimg"];
  "public.jpeg" [label="public.jpeg\njpg jpeg shared"];
  "public.png" [label="public.png\npng shared png"];
  "x.undeclared" [label="x.undeclared", style=dashed];
  "org.cycle.a" -> "org.cycle.b";
  "org.cycle.b" -> "org.cycle.c";
  "org.cycle.c" -> "org.cycle.a";
  "org.cycle.c" -> "public.data";
  "public.image" -> "public.data";
  "public.image" -> "public.content";
  "public.jpeg" -> "public.image";
  "public.png" -> "public.image";
  "public.png" -> "x.undeclared" [style=dashed];
}
)",
             "nalotalven-uttype: unknown type: nosuch.type\n"},
        Case{"GraphLeafType",
             {"-q", "-f", kHierarchy, "graph", "org.empty-child"},
             0,
             "digraph conformance {\n"
             "  rankdir=RL;\n"
             "  node [shape=box, fontname=\"Helvetica\"];\n"
             "  \"org.empty\" [label=\"org.empty\", color=gray50, fontcolor=gray50];\n"
             "  \"org.empty-child\" [label=\"org.empty-child\"];\n"
             "  \"org.empty-child\" -> \"org.empty\";\n"
             "}\n",
             ""},
        // Still a digraph when nothing is left to draw.
        Case{"GraphOnlyUnknownTypes",
             {"-q", "-f", kHierarchy, "graph", "nosuch.type"},
             1,
             "digraph conformance {\n  rankdir=RL;\n  node [shape=box, fontname=\"Helvetica\"];\n}\n",
             "nalotalven-uttype: unknown type: nosuch.type\n"},
        // Names keep their quotes, backslashes and control bytes apart: a quote
        // escaped, a backslash doubled (a name keeps it; a label shows it as
        // itself), a control byte as its C escape (shown as such in a label).
        Case{"GraphAwkwardNames",
             {"-q", "-f", kAwkward, "graph"},
             0,
             R"(digraph conformance {
  rankdir=RL;
  node [shape=box, fontname="Helvetica"];
  "node" [label="node\nq\"x b\\s"];
  "test.\"quoted\"\\N" [label="test.\"quoted\"\\N\nt\\tb"];
  "test.café" [label="test.café\ncafé"];
  "test.new\nline" [label="test.new\\nline"];
  "test.trailing\\" [label="test.trailing\\"];
  "x.tab\tcr\r\"undeclared\"" [label="x.tab\\tcr\\r\"undeclared\"", style=dashed];
  "test.\"quoted\"\\N" -> "test.trailing\\";
  "test.\"quoted\"\\N" -> "x.tab\tcr\r\"undeclared\"" [style=dashed];
  "test.café" -> "node";
  "test.new\nline" -> "test.café";
  "test.new\nline" -> "node";
  "test.trailing\\" -> "node";
}
)",
             ""},
        // DEL is a control byte like the others: escaped in a name, a label (an
        // extension too) and an undeclared parent's name, never written raw.
        Case{"GraphDelEscaped",
             {"-q", "-f", kDelNames, "graph"},
             0,
             R"(digraph conformance {
  rankdir=RL;
  node [shape=box, fontname="Helvetica"];
  "test.del\x7fname" [label="test.del\\x7fname\nd\\x7fe"];
  "x.del\x7fparent" [label="x.del\\x7fparent", style=dashed];
  "test.del\x7fname" -> "x.del\x7fparent" [style=dashed];
}
)",
             ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// 2^32 paths: the walk stops once output fails instead of writing into nowhere,
// and the run fails as every failed write does; the JSON document too, written as
// the walk goes rather than held whole.
TEST(ToolTreeWriteError, ManyPathsStopAtTheFirstFailedWrite) {
    for (const bool json : {false, true}) {
        std::vector<std::string> args{"-f", kStackedDiamonds, "tree", "test.top"};
        if (json) {
            args.push_back("--json");
        }
        const ToolRun run = runTool(args, "", Stdout::Full);
        EXPECT_EQ(run.exitStatus, 2) << (json ? "--json" : "text");
        EXPECT_EQ(run.err, "nalotalven-uttype: write error: No space left on device\n");
    }
}

}  // namespace
