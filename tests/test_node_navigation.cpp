// SPDX-License-Identifier: MIT
// The node navigation functions on small documents parsed as the reader parses
// its file: libxml2's default options, so whitespace text and comments stay in
// the tree and CDATA sections stay CDATA sections.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <string>
#include <vector>

#include "NALOUTTypeMapping.h"

using NALO::TALVEN::UTILS::checkNodeName;
using NALO::TALVEN::UTILS::findNextValueNode;
using NALO::TALVEN::UTILS::findValueNode;
using NALO::TALVEN::UTILS::getText;

namespace {

// Owns one parsed tree for the length of a test. The nodes handed out by root() and rootChildren()
// point into that tree, so they must not be used after the Document is gone.
class Document {
  public:
    // The name "fixture.xml" only labels the document in parser messages; no file is opened. XML
    // that can't be parsed leaves doc null, which shows up as a null root(), so the table-driven
    // tests assert the root before using it.
    explicit Document(const std::string& xml)
        : doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "fixture.xml", nullptr, 0)) {}
    ~Document() { xmlFreeDoc(doc); }
    // The destructor frees the tree, so a copy holding the same pointer would free it a second
    // time.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const xmlNode* root() const { return xmlDocGetRootElement(doc); }

    // The root's children in sibling order, every kind of node included.
    std::vector<const xmlNode*> rootChildren() const {
        // Needs a document with a root, since root() is dereferenced unchecked. Only direct
        // children are collected, without descending, so a position in this vector is the index
        // that SiblingCase uses.
        std::vector<const xmlNode*> nodes;
        for (const xmlNode* node = root()->children; node != nullptr; node = node->next) {
            nodes.push_back(node);
        }
        return nodes;
    }

  private:
    xmlDocPtr doc;
};

// ---------------------------------------------------------------------------
// checkNodeName

struct NameCase {
    const char* xml;
    const char* name;
    bool expected;
};

// "dictx" and "dic" against "dict" catch a comparison that stops at the end of the shorter name,
// in either direction. The "Dict" rows catch one that ignores case.
const NameCase kNameCases[] = {
    {"<dict/>", "dict", true},  {"<Dict/>", "dict", false}, {"<dictx/>", "dict", false},     {"<dic/>", "dict", false},
    {"<dict/>", "Dict", false}, {"<dict/>", "", false},     {"<dict></dict>", "dict", true},
};

TEST(CheckNodeName, ComparesTheWholeNameExactly) {
    for (const NameCase& c : kNameCases) {
        Document doc(c.xml);
        ASSERT_NE(doc.root(), nullptr) << c.xml;
        EXPECT_EQ(checkNodeName(doc.root(), c.name), c.expected) << c.xml << " against " << c.name;
    }
}

TEST(CheckNodeName, NullNodeOrNullNameIsFalse) {
    EXPECT_FALSE(checkNodeName(nullptr, "dict"));
    EXPECT_FALSE(checkNodeName(nullptr, ""));

    // Built by hand to get an element with no name at all. Value initialisation zeroes the other
    // fields, and the element type is set so that the null name alone must account for the false
    // result. A null name doesn't count as equal to "" either.
    xmlNode unnamed{};
    unnamed.type = XML_ELEMENT_NODE;
    unnamed.name = nullptr;
    EXPECT_FALSE(checkNodeName(&unnamed, "dict"));
    EXPECT_FALSE(checkNodeName(&unnamed, ""));
}

TEST(CheckNodeName, LooksAtTheNameOfAnyKindOfNode) {
    Document doc("<dict> <!--c--></dict>");
    const std::vector<const xmlNode*> children = doc.rootChildren();
    // The single space is child 0 and the comment child 1; their kinds are asserted first so that
    // the name checks below are known to run on non-elements.
    ASSERT_EQ(children.size(), 2u);
    ASSERT_EQ(children[0]->type, XML_TEXT_NODE);
    ASSERT_EQ(children[1]->type, XML_COMMENT_NODE);
    // libxml2 names its text and comment nodes "text" and "comment".
    EXPECT_TRUE(checkNodeName(children[0], "text"));
    EXPECT_TRUE(checkNodeName(children[1], "comment"));
}

// ---------------------------------------------------------------------------
// getText

struct TextCase {
    const char* what;
    const char* xml;
    const char* expected;  // null: no text
};

// A comment or processing instruction splits text into separate nodes, and only the first is
// returned, not a joined string: "before<!--c-->after" gives "before". CDATA sections and child
// elements are passed over, so "<![CDATA[x]]>y" gives "y", while whitespace counts as text like
// any other.
const TextCase kTextCases[] = {
    {"plain text", "<string>public.text</string>", "public.text"},
    {"written empty", "<string/>", nullptr},
    {"empty with end tag", "<string></string>", nullptr},
    {"surrounding whitespace kept", "<string> x </string>", " x "},
    {"only a CDATA section", "<string><![CDATA[x]]></string>", nullptr},
    {"text after a CDATA section", "<string><![CDATA[x]]>y</string>", "y"},
    {"container over lines", "<array>\n  <string>a</string>\n</array>", "\n  "},
    {"text after a child element", "<key><b>inner</b>after</key>", "after"},
    {"text only inside a child element", "<key><b>inner</b></key>", nullptr},
    {"text split by a comment", "<key>before<!--c-->after</key>", "before"},
    {"text after a leading comment", "<key><!--c-->after</key>", "after"},
    {"text split by a processing instruction", "<key>before<?pi x?>after</key>", "before"},
};

TEST(GetText, FirstDirectTextChild) {
    for (const TextCase& c : kTextCases) {
        Document doc(c.xml);
        ASSERT_NE(doc.root(), nullptr) << c.what;
        const char* text = getText(doc.root());
        if (c.expected == nullptr) {
            // The message is built only when the check fails, that is, when text is not null, so
            // streaming it is fine.
            EXPECT_EQ(text, nullptr) << c.what << ": got \"" << text << "\"";
        } else {
            ASSERT_NE(text, nullptr) << c.what;
            EXPECT_STREQ(text, c.expected) << c.what;
        }
    }
}

TEST(GetText, NullNodeGivesNull) {
    EXPECT_EQ(getText(nullptr), nullptr);
}

TEST(GetText, PointsIntoTheDocument) {
    Document doc("<string>abc</string>");
    const xmlNode* textNode = doc.root()->children;
    ASSERT_NE(textNode, nullptr);
    // Compares addresses, not characters: returning a copy with the same text would fail. The
    // result therefore lives only as long as the document and is not the caller's to free.
    EXPECT_EQ(getText(doc.root()), reinterpret_cast<const char*>(textNode->content));
}

// ---------------------------------------------------------------------------
// findValueNode and findNextValueNode, over the root's children. Indices are
// positions among the root's children (every kind of node); -1 stands for null.

struct SiblingCase {
    const char* what;
    const char* xml;
    int start;
    int expected;
};

// children: 0 "\n  ", 1 comment, 2 "\n  ", 3 <key>, 4 "\n  ", 5 <string>, 6 "\n"
constexpr char kIndentedDict[] = "<dict>\n  <!-- c -->\n  <key>k</key>\n  <string>v</string>\n</dict>";

// In the CDATA row the section is child 0, the instruction child 1 and <b/> child 2, so a start of
// 0 must pass two nodes to reach 2.
const SiblingCase kFindValueCases[] = {
    {"an element is its own answer", kIndentedDict, 3, 3},
    {"whitespace, comment, whitespace, then the element", kIndentedDict, 0, 3},
    {"the whitespace right before an element", kIndentedDict, 4, 5},
    {"the last whitespace in a container", kIndentedDict, 6, -1},
    {"CDATA and processing instructions skipped", "<a><![CDATA[x]]><?pi x?><b/></a>", 0, 2},
    {"only non-elements", "<a> <!--c--> </a>", 0, -1},
};

// Starting on the <key> at 3 separates the two functions: findValueNode answers 3 itself, while
// findNextValueNode moves past the whitespace at 4 to the <string> at 5.
const SiblingCase kFindNextValueCases[] = {
    {"the value after a key", kIndentedDict, 3, 5},
    {"the last element, whitespace after it", kIndentedDict, 5, -1},
    {"a text start finds the next element", kIndentedDict, 0, 3},
    {"a text start right before an element", kIndentedDict, 4, 5},
    {"element, comment, element", "<a><b/><!--c--><c/></a>", 0, 2},
    {"adjacent elements", "<a><b/><c/><d/></a>", 1, 2},
    {"the very last node", "<a><b/></a>", 0, -1},
};

// Runs either function over a table, as both take a node and return a node or null. It has to
// return void because the ASSERT macros leave it with a plain return, which also skips the table's
// remaining rows.
template <typename Find>
void checkSiblingCases(const SiblingCase* begin, const SiblingCase* end, Find find) {
    for (const SiblingCase* c = begin; c != end; ++c) {
        Document doc(c->xml);
        ASSERT_NE(doc.root(), nullptr) << c->what;
        const std::vector<const xmlNode*> children = doc.rootChildren();
        // Guards the unchecked children[c->start] below against a start index beyond the parsed
        // children.
        ASSERT_LT(c->start, static_cast<int>(children.size())) << c->what;
        // A negative index becomes null; at() throws for one past the end, so a mistaken table row
        // fails instead of reading outside the vector.
        const xmlNode* expected = c->expected < 0 ? nullptr : children.at(c->expected);
        EXPECT_EQ(find(children[c->start]), expected) << c->what;
    }
}

TEST(FindValueNode, NodeItselfOrFirstFollowingElement) {
    checkSiblingCases(std::begin(kFindValueCases), std::end(kFindValueCases), findValueNode);
}

TEST(FindNextValueNode, FirstFollowingElementNeverTheNodeItself) {
    checkSiblingCases(std::begin(kFindNextValueCases), std::end(kFindNextValueCases), findNextValueNode);
}

TEST(FindValueNode, NullGivesNull) {
    EXPECT_EQ(findValueNode(nullptr), nullptr);
    EXPECT_EQ(findNextValueNode(nullptr), nullptr);
}

// An element without content has null children, so passing its first child straight on gives null,
// and callers need no separate check for an empty container.
TEST(FindValueNode, FirstElementOfAnEmptyContainerIsNull) {
    Document doc("<array></array>");
    EXPECT_EQ(findValueNode(doc.root()->children), nullptr);
}

}  // namespace
