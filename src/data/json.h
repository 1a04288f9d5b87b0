// A small, lenient JSON reader for game-pack manifests: commas between elements are optional, a trailing
// comma is allowed, unknown escapes keep the escaped byte, and true/false read as null. Failures clear a
// flag instead of throwing; the caller checks it and the kind it expects. Beside it the program's one
// writer of JSON string literals.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl {

struct JMember;

struct JVal {
    static constexpr int32_t kNull = 0;  // also true and false
    static constexpr int32_t kNumber = 1;
    static constexpr int32_t kString = 2;
    static constexpr int32_t kArray = 3;
    static constexpr int32_t kObject = 4;

    int32_t kind = kNull;
    double number = 0;
    std::string text;                                   // a string's UTF-8 bytes
    std::vector<JVal> items;                            // an array's elements
    std::vector<JMember> members;                       // an object's members as written, duplicates kept

    // The first member of that exact name, or null (also for values that are not objects).
    const JVal* member(const std::string& name) const;
};

// One member of an object: its name and value (named like a pair's halves).
struct JMember {
    JMember(std::string name, JVal value) : first(std::move(name)), second(std::move(value)) {}
    std::string first;
    JVal second;
};

// Reads one document: JParse p{text}; JVal v = p.value(0); usable only while p.ok.
struct JParse {
    static constexpr int kMaxDepth = 32;

    const std::string& input;  // must outlive the reader
    uint64_t pos = 0;
    bool ok = true;

    JVal value(int depth);
    std::string str();  // the string whose opening quote is at pos

private:
    void skip_space();
    bool fail();
};

// The JSON string literal of the bytes, the one writer of JSON text: quote, backslash, tab, line feed and
// carriage return as two-character escapes, other bytes below 0x20 as \u00xx, everything else (UTF-8
// included) unchanged, without a UTF-8 check.
std::string json_quote(const std::string& text);

// The file's whole content; empty when it cannot be opened (not a regular file) or read.
std::string read_text(const std::string& path);

}  // namespace vl
