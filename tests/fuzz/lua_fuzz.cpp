// libFuzzer target: the scanners of the game's Lua-text parameter files (numbers, assignments, flat and
// nested tables, environment blocks, pivots, car colours and signboard lists), on one file per input.
#include <cmath>
#include <string>
#include <string_view>

#include "data/lua_params.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (vl::numbers_in(text).size() != vl::doubles_in(text).size())
        vl::test::fuzz_broken("lua", "the float and double scans find different numbers");

    // The readers below take a path, so the input goes to one scratch file that each run
    // overwrites. The name stays the same, which keeps the folder from growing during a long run.
    const std::string path = vl::test::fuzz_scratch().file("param.lua");
    vl::test::fuzz_write(path, data, size);
    float v = 0;
    // The value counts only when the reader reports success. The table, block, environment and
    // pivot calls have their results ignored: they merely have to return.
    if (vl::read_lua_number(path, "DISP_MAX", v) && !std::isfinite(v)) vl::test::fuzz_broken("lua", "a number not finite");
    vl::read_lua_table(path, "CAR_STREET_LAMP_RATE");
    vl::read_lua_block(path, "LOAD_SPEED");
    float env[4], pivot[3];
    vl::read_env_param(path, true, env);
    vl::read_env_param(path, false, env);
    vl::read_pivot(path, "obj", pivot);
    const vl::CarColor color = vl::read_car_color(path, 1);
    for (float c : color.colours)
        if (!std::isfinite(c)) vl::test::fuzz_broken("lua", "a colour not finite");
    int patterns[4], frequencies[4];
    // The last argument is the room in both arrays. They start uninitialised, so the count is
    // checked first and then just the first n entries are read.
    const int n = vl::read_kanban_param(path, patterns, frequencies, 4);
    if (n < 0 || n > 4) vl::test::fuzz_broken("lua", "more signboards than room");
    for (int i = 0; i < n; ++i)
        if (patterns[i] < 0 || frequencies[i] < 0) vl::test::fuzz_broken("lua", "a signboard value below 0");
    return 0;
}
