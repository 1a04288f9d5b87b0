// The card file's own small JSON parser: the whole document as a tree, the first error and the offset at
// which parsing stopped. Lenient in a few fixed ways the card files rely on: raw control bytes in strings,
// a leading "+", literals matched as prefixes, trailing text ignored.
#pragma once

#include <string>
#include <vector>

// Its own namespace: the names are short and private to the card file code.
namespace vl::card_parse {

struct JMember;

// One JSON value.
struct J {
    enum Kind { kNull = 0, kBool = 1, kNumber = 2, kString = 3, kArray = 4, kObject = 5 };
    int kind = kNull;
    bool b = false;
    double n = 0;
    std::string s;  // a string's bytes; a number's text as written (64-bit fields are read from it exactly)
    std::vector<J> a;
    std::vector<JMember> o;  // text order, duplicates kept

    // The first member with the key, or null (also for a non-object).
    const J* get(const std::string& key) const;
};

struct JMember {
    std::string key;
    J value;
};

struct Parser {
    static constexpr int kMaxDepth = 64;

    const char* p = nullptr;
    const char* end = nullptr;
    std::string error;  // the first error only

    Parser(const char* begin, const char* finish) : p(begin), end(finish) {}

    // One value at the position; false with `error` set and the position where parsing stopped.
    bool value(J& out, int depth);
    // One string at the position (which must hold a double quote), appended to `out`.
    bool str(std::string& out);

private:
    bool fail(const char* text);
    void skip_ws();
    bool number(J& out);
    bool unicode(std::string& out);
};

}  // namespace vl::card_parse
