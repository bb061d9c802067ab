// SPDX-License-Identifier: MIT
#include "detect/NALOUTJsonKinds.h"

#include <algorithm>
#include <string>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Checks that the bytes are a JSON document or the beginning of one, and names its kind from keys
// and strings near the top. JsonScanner::run goes through the bytes once as a state machine;
// string records what it reads as observations with their paths, and only down to this depth,
// which is enough for "/cells/0/cell_type". jsonKind runs the scanner first, then queries the
// observations through hasKey and value, testing the specific kinds before falling back on plain
// JSON. Cut input is accepted unless the source is known to be whole.
constexpr std::size_t kTrackedDepth = 3;

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isHex(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A key or a string value seen on a path of the first levels ("/cells/0/cell_type").
struct Observation {
    std::string path;
    // Empty for a key; find relies on isKey to tell a key from an empty string value.
    std::string value;
    bool isKey;
};

// End means the bytes ran out within a token that was fine so far, which run reports as a valid
// beginning. Bad means no further bytes could make it valid.
enum class Scan { Ok, End, Bad };

// Borrows the bytes and is good for one run, since p_ is not rewound. Nesting is kept in stack_
// and not in recursion, so deep input costs one character a level and no call stack.
class JsonScanner {
  public:
    JsonScanner(const unsigned char* data, std::size_t size) : p_(data), end_(data + size) {}

    // Scans the document; returns whether the bytes are a valid document or
    // beginning of one, and sets `complete` when the document ended.
    bool run(bool& complete) {
        complete = false;
        skipSpace();
        // Only an object or array is taken at the top: empty input, a lone number or a lone string
        // is refused.
        if (p_ == end_ || (*p_ != '{' && *p_ != '[')) {
            return false;
        }
        // The two OrClose states for a key and a value occur only right after an opening bracket.
        // That lets {} and [] through, while after a comma Key and Value refuse the closing
        // bracket in [1,].
        enum class Want { Value, KeyOrClose, Key, Colon, CommaOrClose, ValueOrClose };
        Want want = Want::Value;
        while (true) {
            skipSpace();
            if (p_ == end_) {
                return true;  // a valid beginning
            }
            const unsigned char c = *p_;
            switch (want) {
                case Want::Value:
                case Want::ValueOrClose:
                    if (want == Want::ValueOrClose && c == ']') {
                        ++p_;
                        close();
                        want = Want::CommaOrClose;
                        break;
                    }
                    if (c == '{' || c == '[') {
                        ++p_;
                        // The level must be pushed before its contents are scanned, because paths
                        // are built from the stack.
                        open(static_cast<char>(c));
                        want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
                        break;
                    }
                    {
                        const Scan scanned = c == '"' ? string(false) : scalar();
                        if (scanned == Scan::End) {
                            return true;
                        }
                        if (scanned == Scan::Bad) {
                            return false;
                        }
                    }
                    want = Want::CommaOrClose;
                    break;
                case Want::KeyOrClose:
                case Want::Key:
                    if (want == Want::KeyOrClose && c == '}') {
                        ++p_;
                        close();
                        want = Want::CommaOrClose;
                        break;
                    }
                    if (c != '"') {
                        return false;
                    }
                    {
                        const Scan scanned = string(true);
                        if (scanned != Scan::Ok) {
                            // Running out inside a key still counts as a valid beginning; only a
                            // malformed key fails.
                            return scanned == Scan::End;
                        }
                    }
                    want = Want::Colon;
                    break;
                case Want::Colon:
                    if (c != ':') {
                        return false;
                    }
                    ++p_;
                    want = Want::Value;
                    break;
                case Want::CommaOrClose:
                    if (c == ',') {
                        ++p_;
                        if (stack_.back() == '{') {
                            want = Want::Key;
                        } else {
                            // frames_ has no slot for deeper levels, so their elements are not
                            // counted.
                            if (stack_.size() <= kTrackedDepth) {
                                ++frames_[stack_.size() - 1].index;
                            }
                            want = Want::Value;
                        }
                        break;
                    }
                    if ((c == '}' && stack_.back() == '{') || (c == ']' && stack_.back() == '[')) {
                        ++p_;
                        // want stays at CommaOrClose, which is the right state for the enclosing
                        // level as well.
                        close();
                        break;
                    }
                    return false;
            }
            // The first value is always an object or array, so the stack is empty here only after
            // the outermost one closed. Anything but white space after it makes the result false,
            // although complete is already true.
            if (stack_.empty()) {
                skipSpace();
                complete = true;
                return p_ == end_;
            }
        }
    }

    const std::vector<Observation>& observations() const { return observations_; }
    char topKind() const { return top_; }

  private:
    struct Frame {
        std::string key;  // the current member's key, for an object
        // Commas passed in an array, so 0 means the first element.
        unsigned index = 0;
    };

    void skipSpace() {
        while (p_ != end_ && isSpace(*p_)) {
            ++p_;
        }
    }

    // Clearing the frame matters for siblings: in {"a":[1,2],"b":["x"]} the second array would
    // otherwise start with index 1 and its first element would be skipped.
    void open(char kind) {
        if (stack_.empty()) {
            top_ = kind;
        }
        stack_.push_back(kind);
        if (stack_.size() <= kTrackedDepth) {
            frames_[stack_.size() - 1] = Frame{};
        }
    }
    // The stack must not be empty; run calls this only for a bracket that matches an open one.
    void close() { stack_.pop_back(); }

    // The path of the current position, if every array on it is at its first
    // element (the only ones looked at), at most kTrackedDepth deep.
    bool currentPath(std::string& path, const std::string* key) const {
        if (stack_.size() > kTrackedDepth) {
            return false;
        }
        path.clear();
        for (std::size_t depth = 0; depth < stack_.size(); ++depth) {
            const bool last = depth + 1 == stack_.size();
            if (stack_[depth] == '[') {
                if (frames_[depth].index != 0) {
                    return false;
                }
                path += "/0";
            } else {
                path += '/';
                path += last && key != nullptr ? *key : frames_[depth].key;
            }
        }
        return true;
    }

    void observe(bool isKey, const std::string& text) {
        // Bounds memory for large documents. The first observations are kept, so whatever comes
        // after the limit cannot influence the kind.
        if (observations_.size() >= kJsonObservations) {
            return;
        }
        std::string path;
        if (isKey) {
            if (!currentPath(path, &text)) {
                return;
            }
            // Recorded as soon as the key is read, so a key is known even if its value is a
            // number, an object or cut off.
            observations_.push_back({path, std::string(), true});
        } else if (!stack_.empty() && stack_.back() == '{' && currentPath(path, nullptr)) {
            observations_.push_back({path, text, false});
        } else if (!stack_.empty() && stack_.back() == '[' && currentPath(path, nullptr)) {
            observations_.push_back({path, text, false});
        }
    }

    // A string from its opening quote: validated, its first bytes kept for a
    // key or a value on a tracked path.
    Scan string(bool isKey) {
        ++p_;
        std::string text;
        // Deeper strings are still validated, but no text is gathered for them.
        const bool tracked = stack_.size() <= kTrackedDepth;
        while (p_ != end_) {
            unsigned char c = *p_++;
            if (c == '"') {
                if (tracked) {
                    if (isKey) {
                        // Stored for the value that follows and for paths of nested levels, which
                        // look the key up in this frame.
                        frames_[stack_.size() - 1].key = text;
                    }
                    observe(isKey, text);
                }
                return Scan::Ok;
            }
            // Raw control characters are not allowed in JSON strings. Bytes from 0x80 up pass
            // without a UTF-8 check.
            if (c < 0x20) {
                return Scan::Bad;
            }
            if (c == '\\') {
                if (p_ == end_) {
                    return Scan::End;
                }
                c = *p_++;
                if (c == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        if (p_ == end_) {
                            return Scan::End;
                        }
                        if (!isHex(*p_++)) {
                            return Scan::Bad;
                        }
                    }
                    c = '?';
                } else if (c == 'n' || c == 't' || c == 'r' || c == 'b' || c == 'f') {
                    c = ' ';
                } else if (c != '"' && c != '\\' && c != '/') {
                    return Scan::Bad;
                }
            }
            // Only the kept text is cut at the limit; scanning goes on to the closing quote.
            if (tracked && text.size() < kJsonObservedLength) {
                text += static_cast<char>(c);
            }
        }
        // An unfinished string is not observed, so a key or value cut by the end of the bytes
        // cannot match.
        return Scan::End;
    }

    // "tru" at the end of the bytes gives End and "trux" gives Bad. For "truex" this returns Ok,
    // and run then rejects the x where it wants a comma or a close.
    Scan literal(const char* word) {
        while (*word != '\0') {
            if (p_ == end_) {
                return Scan::End;
            }
            if (*p_++ != static_cast<unsigned char>(*word++)) {
                return Scan::Bad;
            }
        }
        return Scan::Ok;
    }

    // One digit or more: End where the bytes end before the first.
    Scan digits() {
        if (p_ == end_) {
            return Scan::End;
        }
        if (!isDigit(*p_)) {
            return Scan::Bad;
        }
        while (p_ != end_ && isDigit(*p_)) {
            ++p_;
        }
        return Scan::Ok;
    }

    // A number, true, false or null.
    Scan scalar() {
        const unsigned char c = *p_;
        if (c == 't') {
            return literal("true");
        }
        if (c == 'f') {
            return literal("false");
        }
        if (c == 'n') {
            return literal("null");
        }
        if (c != '-' && !isDigit(c)) {
            return Scan::Bad;
        }
        if (c == '-') {
            ++p_;
        }
        if (p_ == end_) {
            return Scan::End;
        }
        // A leading zero stands alone: in 012 the scan stops after the 0, and run refuses the 1 as
        // neither comma nor close.
        if (*p_ == '0') {
            ++p_;
        } else if (const Scan integer = digits(); integer != Scan::Ok) {
            return integer;
        }
        // A point or an exponent needs at least one digit after it: "1.]" is Bad, while "1." at
        // the end of the bytes is End.
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (const Scan fraction = digits(); fraction != Scan::Ok) {
                return fraction;
            }
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (const Scan exponent = digits(); exponent != Scan::Ok) {
                return exponent;
            }
        }
        if (p_ == end_) {
            return Scan::End;  // more digits may follow
        }
        return Scan::Ok;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    // One bracket for each open container, outermost first.
    std::string stack_;
    // Entry i describes level i of stack_, for the tracked levels only.
    Frame frames_[kTrackedDepth];
    std::vector<Observation> observations_;
    char top_ = 0;
};

// Returns the first match in document order, so of two string values under the same key the
// earlier one counts. The pointer refers into seen.
const Observation* find(const std::vector<Observation>& seen, std::string_view path, bool isKey) {
    for (const Observation& observation : seen) {
        if (observation.isKey == isKey && observation.path == path) {
            return &observation;
        }
    }
    return nullptr;
}

bool hasKey(const std::vector<Observation>& seen, std::string_view path) {
    return find(seen, path, true) != nullptr;
}

// A missing value and an empty string both give an empty view. The view points into the
// observation, so the scanner must outlive it.
std::string_view value(const std::vector<Observation>& seen, std::string_view path) {
    const Observation* observation = find(seen, path, false);
    return observation != nullptr ? std::string_view(observation->value) : std::string_view();
}

bool oneOf(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

// Kept in step by hand with the literals jsonKind returns.
const char* const kJsonKinds[] = {
    "application/json",
    "application/x-ipynb+json",
    "model/gltf+json",
    "application/geo+json",
    "application/ld+json",
    "application/schema+json",
    "application/json-patch+json",
    "application/jrd+json",
};

}  // namespace

std::string_view jsonKind(const ByteSource& source) {
    const unsigned char* data = source.data;
    std::size_t size = source.size;
    // A UTF-8 byte order mark is not JSON white space, so the scanner would reject it.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        size -= 3;
    }
    JsonScanner scanner(data, size);
    bool complete = false;
    if (!scanner.run(complete)) {
        return {};
    }
    // Compares source.size and not the local size, which may be three less after the mark. An
    // unknown total leaves this false, so a beginning is accepted.
    const bool whole = source.totalSize && *source.totalSize == source.size;
    if (whole && !complete) {
        return {};
    }
    const std::vector<Observation>& seen = scanner.observations();
    if (scanner.topKind() == '{') {
        // The first test needs no "/nbformat", which may lie beyond the bytes at hand; without a
        // cell type both top-level keys are required.
        if (hasKey(seen, "/cells/0/cell_type") || (hasKey(seen, "/cells") && hasKey(seen, "/nbformat"))) {
            return "application/x-ipynb+json";
        }
        if (hasKey(seen, "/asset/version")) {
            return "model/gltf+json";
        }
        const std::string_view type = value(seen, "/type");
        // The collection and feature names are enough alone; a plain geometry name such as Point
        // must come with coordinates.
        if (oneOf(type, {"FeatureCollection", "Feature", "GeometryCollection"}) ||
            (oneOf(type, {"Point", "MultiPoint", "LineString", "MultiLineString", "Polygon", "MultiPolygon"}) &&
             hasKey(seen, "/coordinates"))) {
            return "application/geo+json";
        }
        if (hasKey(seen, "/@context")) {
            return "application/ld+json";
        }
        if (value(seen, "/$schema").find("json-schema.org") != std::string_view::npos) {
            return "application/schema+json";
        }
        if (hasKey(seen, "/subject") && (hasKey(seen, "/links") || hasKey(seen, "/aliases"))) {
            return "application/jrd+json";
        }
    } else if (oneOf(value(seen, "/0/op"), {"add", "remove", "replace", "move", "copy", "test"}) &&
               hasKey(seen, "/0/path")) {
        return "application/json-patch+json";
    }
    return "application/json";
}

std::vector<std::string_view> jsonKindsNamed() {
    return std::vector<std::string_view>(std::begin(kJsonKinds), std::end(kJsonKinds));
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
