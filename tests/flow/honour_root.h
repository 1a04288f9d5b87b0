// The one game root of this binary's honour tests: the honour name table is read once per process, so
// every test that reaches it shares these names.
#pragma once

#include <string>

namespace vl::test {

// Writes (once) a game root with honor.bin and a message database, and makes it the game root:
// 310001 "Story A", 310002 "名誉", 370000 "Story A", 1000001 "Car title"; messages A061_1 "名誉",
// A061_2 "Second line".
const std::string& honour_game_root();

}  // namespace vl::test
