// The program's small JSON reader and writer for its own files and for web answers: the release check and
// its cache, the update manifest and the update journal (and, with the launcher, the saved cards list).
// The reader takes the first value of a text and ignores what follows, reads numbers as strtod does and
// takes a backslash before any byte other than a JSON escape letter as that byte. Documents are written by
// their callers, every text through quote.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl::mj {

struct Member;

struct Value {
    enum Kind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;  // in document order, duplicates kept
};

// One member of an object, named like a pair's halves. A struct of its own, because a vector of pairs of
// a type still being defined does not compile everywhere.
struct Member {
    Member(std::string name, Value value) : first(std::move(name)), second(std::move(value)) {}
    std::string first;
    Value second;
};

// Reads the first value of the text into out (reset first). False on failure, with "<what> at byte <n>"
// in *error when error is not null.
bool parse(const std::string& text, Value& out, std::string* error);

// The JSON string literal of the bytes (no UTF-8 check).
std::string quote(const std::string& text);

// The first member of that name when it has the kind asked for; null otherwise (also for non-objects).
const Value* member(const Value& object, const std::string& name, Value::Kind kind);
// The first member's text when it is a string, else empty.
std::string text_of(const Value& object, const std::string& name);

namespace detail {

struct Parser {
    const char* pos = nullptr;
    const char* end = nullptr;
    std::string error;
    int32_t depth = 0;

    bool value(Value& out);
    bool string(std::string& out);
    bool hex4(uint32_t& code);

private:
    bool fail(const char* what);
    void skip_space();
};

}  // namespace detail
}  // namespace vl::mj
