// SPDX-License-Identifier: MIT
#include "DeclarationFileGenerator.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace nalout_bench {

namespace {

// splitmix64: small, fast and the same everywhere, so a file's content depends
// only on its shape and size.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t next() {
        // The state advances by a fixed odd step and wraps modulo 2^64. The shifts below carry
        // high bits into the low ones, which matters because callers reduce the result with %.
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::size_t between(std::size_t low, std::size_t high) { return low + next() % (high - low + 1); }

  private:
    std::uint64_t state;
};

// Four lower-case letters, like real extensions: 0 -> "aaaa", 1 -> "aaab", ... The
// width is fixed so that every file size has the same bytes per word.
std::string letters(std::size_t index) {
    std::string word(4, 'a');
    // Base 26 digits, filled in from the right: 27 gives 'b' with 1 left over, then another 'b',
    // so "aabb". Digits beyond the fourth are dropped, so words repeat from index 456,976 (26^4)
    // on, which is "aaaa" again.
    for (std::size_t i = 4; i-- > 0 && index != 0; index /= 26) {
        word[i] = static_cast<char>('a' + index % 26);
    }
    return word;
}

// The callers pick from this table and the next with % 12, so a change in the length of either
// must be matched there.
const char* const kNouns[] = {"document", "image", "archive", "spreadsheet", "presentation", "audio",
                              "video",    "font",  "source",  "database",    "disk image",   "model"};
const char* const kAdjectives[] = {"Compressed", "Portable", "Legacy", "Encrypted", "Extended", "Vector",
                                   "Raw",        "Binary",   "Plain",  "Layered",   "Scripted", "Tiled"};

// The conformance graph, settled before any text is written. The vectors run in parallel, one
// element per type, with the root at index 0.
struct Plan {
    std::vector<std::size_t> firstParent;   // index of the first parent; unused for the root
    std::vector<std::size_t> secondParent;  // index, or SIZE_MAX for none
    // A type with two paths from the root counts twice in the root's collection, so this number
    // weights its extensions in rootWords.
    std::vector<std::uint64_t> paths;       // conformance paths from the root
    std::vector<unsigned> extCount;
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Builds the graph in one forward pass. That works because both parents of a type have smaller
// indexes, so their path counts are final when the type is reached, and no cycle can arise. The
// extension counts are drawn first; changing the order of draws changes every generated file.
Plan plan(Shape shape, std::size_t count, Random& random) {
    Plan p;
    p.firstParent.assign(count, kNone);
    p.secondParent.assign(count, kNone);
    // One path is already right for the root and for each type of a chain; the other shapes
    // overwrite it below.
    p.paths.assign(count, 1);
    p.extCount.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        p.extCount[i] = static_cast<unsigned>(random.between(1, 3));
    }

    // Breadth first: the parent of type i is the earliest type whose quota of
    // children is not yet used up, so every parent precedes its children.
    std::size_t parent = 0;
    std::size_t quota = random.between(10, 30);
    std::size_t lastSinglePath = 0;  // most recent type with exactly one path
    for (std::size_t i = 1; i < count; ++i) {
        if (shape == Shape::Chain) {
            p.firstParent[i] = i - 1;
            continue;
        }
        p.firstParent[i] = parent;
        // The type just placed uses up one child of the quota. With a quota of 12, types 1 to 12
        // go under type 0 and type 13 is the first under type 1. A quota is at least 10, so parent
        // stays behind i.
        if (--quota == 0) {
            ++parent;
            quota = random.between(10, 30);
        }
        // Each path to the first parent continues to this type, so the count is inherited before a
        // second link can add to it.
        p.paths[i] = p.paths[p.firstParent[i]];
        if (shape == Shape::Dag && i % 10 == 0) {
            // Never the first parent itself, so the second link is a real second path.
            std::size_t second = lastSinglePath;
            // Walks back to a type with a single path that is not the first parent. Reaching 0
            // means that none was found, and the type then keeps one parent.
            while (second != 0 && (second == p.firstParent[i] || p.paths[second] != 1)) {
                --second;
            }
            if (second != 0 && second != p.firstParent[i]) {
                p.secondParent[i] = second;
                // The second parent has exactly one path, so a link adds one instead of doubling
                // the count. Type 10 of a dag has parents 0 and 9 and therefore 1 + 1 = 2 paths,
                // which its own children inherit.
                p.paths[i] += p.paths[second];
            }
        }
        // Updated after the search above, so a type cannot become its own second parent.
        if (p.paths[i] == 1) {
            lastSinglePath = i;
        }
    }
    return p;
}

void appendExtensions(std::string& out, std::size_t index, unsigned extCount) {
    const std::string base = letters(index);
    out += "        <key>public.filename-extension</key>\n";
    // A single extension is written as a plain string and several as an array, so a reader of the
    // file meets both forms. Index 0 with three extensions gives "aaaa", "aaaa1" and "aaaa2".
    if (extCount == 1) {
        out += "        <string>" + base + "</string>\n";
        return;
    }
    out += "        <array>\n";
    for (unsigned j = 0; j < extCount; ++j) {
        out += "          <string>" + base + (j == 0 ? "" : std::to_string(j)) + "</string>\n";
    }
    out += "        </array>\n";
}

void writeText(const std::string& path, const std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts as well, because buffered bytes may fail to reach the disk only at this
    // point.
    if (std::fclose(file) != 0 || !written) {
        throw std::runtime_error("cannot write " + path);
    }
}

// One application file: `count` types of application `app`.
std::string applicationFile(std::size_t app, std::size_t count, const std::vector<std::string>& baseIds,
                            Random& random) {
    std::string out;
    out.reserve(count * 700);
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>UTExportedTypeDeclarations</key>\n"
        "\t<array>\n";
    const std::string prefix = "com.example.app" + std::to_string(app) + ".type";
    const std::string tag = "a" + std::to_string(app);
    for (std::size_t t = 0; t < count; ++t) {
        const std::string n = std::to_string(t);
        out += "\t\t<dict>\n\t\t\t<key>UTTypeIdentifier</key>\n\t\t\t<string>" + prefix + n + "</string>\n";
        out += "\t\t\t<key>UTTypeDescription</key>\n\t\t\t<string>" + std::string(kAdjectives[random.next() % 12]) +
               " " + kNouns[random.next() % 12] + " " + n + " of application " + std::to_string(app) + "</string>\n";
        out += "\t\t\t<key>UTTypeConformsTo</key>\n\t\t\t<array>\n\t\t\t\t<string>" +
               baseIds[random.next() % baseIds.size()] + "</string>\n";
        // The t > 0 test also guards the % t below against zero. The remainder is less than t, so
        // the link points to an earlier type of the same file.
        if (t > 0 && random.next() % 2 == 0) {
            out += "\t\t\t\t<string>" + prefix + std::to_string(random.next() % t) + "</string>\n";
        }
        out += "\t\t\t</array>\n";
        out += "\t\t\t<key>UTTypeTagSpecification</key>\n\t\t\t<dict>\n";
        out += "\t\t\t\t<key>public.filename-extension</key>\n\t\t\t\t<array>\n";
        out += "\t\t\t\t\t<string>" + tag + "x" + n + "</string>\n";
        out += "\t\t\t\t\t<string>" + tag + "y" + n + "</string>\n";
        out += "\t\t\t\t</array>\n";
        out += "\t\t\t\t<key>public.mime-type</key>\n\t\t\t\t<string>application/x-app" + std::to_string(app) + "-" +
               n + "</string>\n";
        out += "\t\t\t</dict>\n\t\t</dict>\n";
    }
    out += "\t</array>\n</dict>\n</plist>\n";
    return out;
}

}  // namespace

const char* shapeName(Shape shape) {
    switch (shape) {
        case Shape::Bushy:
            return "bushy";
        case Shape::Chain:
            return "chain";
        case Shape::Dag:
            return "dag";
    }
    return "?";
}

// Compares against shapeName of each entry in allShapes, so a new shape must be added to both to
// be accepted. On failure shape is left as it was.
bool parseShape(const std::string& name, Shape& shape) {
    // Any letter case: the tables say "DAG", the labels "dag".
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (Shape candidate : allShapes()) {
        if (lower == shapeName(candidate)) {
            shape = candidate;
            return true;
        }
    }
    return false;
}

const std::vector<Shape>& allShapes() {
    static const std::vector<Shape> shapes{Shape::Bushy, Shape::Chain, Shape::Dag};
    return shapes;
}

std::string typeId(std::size_t index) {
    if (index == 0) {
        return "public.item";
    }
    char id[48];
    // Six digits are a minimum width: 42 gives "type000042" at the end, and longer indexes stay
    // distinct. Even a 20-digit index needs 45 bytes with the terminator.
    std::snprintf(id, sizeof id, "com.example.formats.type%06zu", index);
    return id;
}

GeneratedFile writeDeclarationFile(const std::string& path, Shape shape, std::size_t count) {
    if (count == 0) {
        throw std::runtime_error("a declaration file needs at least one type");
    }
    // Shape and count both enter the seed, the shape in the top byte, so files of different shapes
    // draw different sequences. The path plays no part.
    Random random(0x6e616c6f7574ULL ^ (static_cast<std::uint64_t>(shape) << 56) ^ count);
    const Plan p = plan(shape, count, random);

    std::string out;
    out.reserve(count * 640);
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "  <key>UTExportedTypeDeclarations</key>\n"
        "  <array>\n";
    for (std::size_t i = 0; i < count; ++i) {
        out += "    <dict>\n      <key>UTTypeIdentifier</key>\n      <string>" + typeId(i) + "</string>\n";
        out += "      <key>UTTypeDescription</key>\n      <string>";
        out += i == 0 ? std::string("Item")
                      : std::string(kAdjectives[random.next() % 12]) + " " + kNouns[random.next() % 12] + " " +
                            std::to_string(i);
        out += "</string>\n";
        // The root has no parent, and its firstParent is still kNone, which must not reach typeId.
        if (i != 0) {
            out += "      <key>UTTypeConformsTo</key>\n      <array>\n";
            out += "        <string>" + typeId(p.firstParent[i]) + "</string>\n";
            if (p.secondParent[i] != kNone) {
                out += "        <string>" + typeId(p.secondParent[i]) + "</string>\n";
            }
            out += "      </array>\n";
        }
        if (i % 5 == 0) {
            out += "      <key>UTTypeReferenceURL</key>\n      <string>https://example.com/formats/" +
                   std::to_string(i) + "</string>\n";
        }
        out += "      <key>UTTypeTagSpecification</key>\n      <dict>\n";
        appendExtensions(out, i, p.extCount[i]);
        if (i % 3 == 0) {
            out += "        <key>public.mime-type</key>\n        <string>application/x-example-" + letters(i) +
                   "</string>\n";
        }
        out += "      </dict>\n    </dict>\n";
    }
    out += "  </array>\n</dict>\n</plist>\n";

    writeText(path, out);

    GeneratedFile generated;
    generated.path = path;
    generated.shape = shape;
    generated.types = count;
    generated.fileBytes = out.size();
    generated.rootId = typeId(0);
    // The totals come from the plan, not from reading the file back, so a benchmark can check the
    // registry against them. A type with 2 paths and 3 extensions adds 6 words.
    for (std::size_t i = 0; i < count; ++i) {
        generated.rootWords += p.paths[i] * p.extCount[i];
        generated.maxPaths = std::max(generated.maxPaths, p.paths[i]);
    }
    return generated;
}

GeneratedSystem writeApplicationSystem(const std::string& baseFile, const std::vector<std::string>& baseIds,
                                       const std::string& dir, std::size_t types) {
    if (baseIds.empty() || types <= baseIds.size()) {
        throw std::runtime_error("a system needs base types and more types than those");
    }
    std::error_code error;
    // create_directory returns false without an error when the directory exists. That is refused
    // too, since files left in it would become part of the source and make the type count wrong.
    if (!std::filesystem::create_directory(dir, error)) {
        throw std::runtime_error("cannot create " + dir + ": " + (error ? error.message() : "it exists"));
    }
    Random random(0x6170707300ULL ^ types);
    GeneratedSystem system;
    system.sources = {baseFile, dir};
    system.types = baseIds.size();
    for (std::size_t app = 0; system.types < types; ++app) {
        // Capping at what is left makes the total hit types exactly. With 50 types to go, a draw
        // of 30 leaves 20, and the next file takes those 20; a last file may hold fewer than 20.
        const std::size_t count = std::min(random.between(20, 40), types - system.types);
        const std::string text = applicationFile(app, count, baseIds, random);
        char name[32];
        std::snprintf(name, sizeof name, "/app%05zu.plist", app);
        writeText(dir + name, text);
        system.types += count;
        system.applicationBytes += text.size();
        ++system.files;
    }
    return system;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nalout-bench-XXXXXX";
    // mkdtemp creates the directory and writes its name over the X characters, so pattern holds
    // the real path only after success.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory: " + std::string(std::strerror(errno)));
    }
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor; whatever
    // could not be removed stays behind.
    std::filesystem::remove_all(dir, ignored);
}

const std::vector<std::size_t>& benchmarkCounts() {
    static const std::vector<std::size_t> counts{1000, 10000, 100000};
    return counts;
}

std::string label(const GeneratedFile& file) {
    return std::string(shapeName(file.shape)) + "/" + std::to_string(file.types);
}

std::vector<GeneratedFile> writeDeclarationFiles(const std::string& dir, const std::vector<Shape>& shapes) {
    std::vector<GeneratedFile> files;
    for (Shape shape : shapes) {
        for (std::size_t count : benchmarkCounts()) {
            // Shape and count together make each name unique, as in "dag-1000.xml". The directory
            // must already exist, because writing a file does not create it.
            files.push_back(writeDeclarationFile(dir + "/" + shapeName(shape) + "-" + std::to_string(count) + ".xml",
                                                 shape, count));
        }
    }
    return files;
}

}  // namespace nalout_bench
