// The small Lua-text reader of the course clip tables: the subset the game's section, relation, clip and
// load-list files are written in (NAME = value statements; numbers, quoted strings, nested tables with
// items and named fields). Everything else on a line is skipped. Exposed for the clip code and its tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::course_lua {

struct LuaField;

struct LuaVal {
    int kind = 0;  // 0 none, 1 number, 2 string, 3 table
    double number = 0;
    std::string text;
    std::vector<LuaVal> items;                          // positional elements, in order
    std::vector<LuaField> fields;  // named fields, in source order

    // The first field of that name; null when absent.
    const LuaVal* field(std::string_view name) const;
    bool is_number() const { return kind == 1; }
    bool is_table() const { return kind == 3; }
};

// One named field (named like a pair's halves). A struct of its own, because a vector of pairs of a type
// still being defined does not compile everywhere.
struct LuaField {
    LuaField(std::string name, LuaVal value) : first(std::move(name)), second(std::move(value)) {}
    std::string first;
    LuaVal second;
};

// Top-level name to value; a later assignment to a name replaces the earlier one.
using LuaFile = std::map<std::string, LuaVal>;

LuaFile parse_lua(std::string_view text);
// The file read whole through the game-file layer; missing files give an empty result.
LuaFile read_lua(const std::string& path);

// A number of the tables as an int, truncated toward zero; NaN gives 0 and values beyond the int range
// stop at its ends.
int32_t lua_int(double v);

}  // namespace vl::course_lua
