// Readers of the game's tuning files written in Lua syntax. The files are never executed: small forgiving
// scanners pull numbers out of their bytes. A missing file, a missing name, too few numbers or broken text
// (unbalanced braces, a number out of range) give an empty result, false or the record's defaults; no reader
// logs: the caller decides on its fallback and says why when it needs to.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The text with Lua comments removed: "--" to the end of its line (the line feed stays), "--[[" to the next
// "]]" inclusive (to the end when there is none).
std::string lua_code(const std::string& text);

// Every number of the text (up to its first zero byte), in order. A number starts at a digit, or at "." or
// "-" directly followed by a digit or "."; it is converted by the C library (exponents included). A plus
// sign never starts a number, so "a-b" gives nothing and "x2 = -.5, 1e2" gives 2, -0.5 and 100.
std::vector<float> numbers_in(std::string_view text);
std::vector<double> doubles_in(std::string_view text);

// The number assigned to the name (found as a plain substring followed, after blanks, by "="), read from
// the 32 characters after the "=".
bool read_lua_number(const std::string& path, const std::string& name, float& out);

// The numbers of the flat table assigned to the name (a nested table ends the read at its first "}").
std::vector<float> read_lua_table(const std::string& path, const std::string& name);

// Every number of the brace-balanced table assigned to the name, nested tables included.
std::vector<float> read_lua_block(const std::string& path, const std::string& name);

// The first four values of the "environment" block that follows the first "night" (or "day").
bool read_env_param(const std::string& path, bool night, float out[4]);

// The first three numbers of the first line whose comment is exactly the object's name.
bool read_pivot(const std::string& path, const std::string& object, float out[3]);

struct CarColor {
    std::array<float, 12> colours{0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> scalars{1.0f, 0.5f, 10.0f, 0.1f};
    bool found = false;
};

// The three colours and four scalars of the entry named "type<N>" of a car colour file.
CarColor read_car_color(const std::string& path, int type);

// Up to `capacity` (pattern, frequency) pairs of a signboard file; answers how many were stored.
int read_kanban_param(const std::string& path, int* patterns, int* frequencies, int capacity);

}  // namespace vl
