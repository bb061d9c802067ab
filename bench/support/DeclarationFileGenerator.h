// SPDX-License-Identifier: MIT
// Writes synthetic type declaration files of a chosen shape and size, laid out like
// a real declaration file (indented property list, descriptions, extensions as a
// string or an array, MIME-type tags and keys the reader skips).
#ifndef NALOUT_BENCH_DECLARATION_FILE_GENERATOR_H
#define NALOUT_BENCH_DECLARATION_FILE_GENERATOR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nalout_bench {

enum class Shape {
    // One root; breadth-first, every type gets 10 to 30 children until the count is
    // reached: the root and four levels below it at 100,000 types.
    Bushy,
    // Type i conforms to type i-1: one path as deep as the file is long.
    Chain,
    // The bushy hierarchy, and every tenth type also conforms to a second, earlier
    // type: the most recent earlier type that is reachable from the root through
    // exactly one path (other than its first parent). Such a type is a leaf-level
    // sibling or cousin, so each second link adds one path to the new type and its
    // subtree, and the paths to a type grow by at most one per level (at most 5 at
    // 100,000 types): the root's collection stays within a few times the number of
    // extensions instead of multiplying at every level, as stacked diamonds would.
    Dag,
};

const char* shapeName(Shape shape);
bool parseShape(const std::string& name, Shape& shape);
const std::vector<Shape>& allShapes();

struct GeneratedFile {
    std::string path;
    Shape shape = Shape::Bushy;
    std::size_t types = 0;
    std::size_t fileBytes = 0;
    std::string rootId;
    // Words in the root's extension collection: each type's extensions once per
    // conformance path from the root to it.
    std::uint64_t rootWords = 0;
    // Conformance paths from the root to the type reached through the most of them.
    std::uint64_t maxPaths = 0;
};

// The identifier of the type at a generation index; index 0 is the root.
std::string typeId(std::size_t index);

// Writes `count` (at least 1) declarations to path. The content depends only on
// shape and count. Throws std::runtime_error when the file cannot be written.
GeneratedFile writeDeclarationFile(const std::string& path, Shape shape, std::size_t count);

// The sizes every benchmark measures.
const std::vector<std::size_t>& benchmarkCounts();

// "<shape>/<types>", the benchmarks' label for a generated file.
std::string label(const GeneratedFile& file);

// One file per shape and benchmark count, written into dir as "<shape>-<count>.xml".
std::vector<GeneratedFile> writeDeclarationFiles(const std::string& dir, const std::vector<Shape>& shapes);

// A system of declarations laid out as installed software lays it out: a base
// file (the shipped one), then one directory of application files, each of 20 to
// 40 types (the last one the remainder), until the system holds `types` types in
// all. Every application type conforms to one of `baseIds` (the base file's
// identifiers) and, after its file's first, often to an earlier type of its own
// file; it declares two filename extensions of its own and a MIME type. The
// content depends only on the arguments.
struct GeneratedSystem {
    std::vector<std::string> sources;  // the base file, then the directory
    std::size_t types = 0;             // base types plus application types
    std::size_t files = 0;             // application files
    std::size_t applicationBytes = 0;  // their bytes in all
};

// Writes the application files into directory `dir` (created; must not exist) as
// "appNNNNN.plist". `types` must exceed baseIds.size(), which must not be empty.
// Throws std::runtime_error when a file cannot be written.
GeneratedSystem writeApplicationSystem(const std::string& baseFile, const std::vector<std::string>& baseIds,
                                       const std::string& dir, std::size_t types);

// A directory under $TMPDIR (or /tmp) removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }

  private:
    std::string dir;
};

}  // namespace nalout_bench

#endif  // NALOUT_BENCH_DECLARATION_FILE_GENERATOR_H
