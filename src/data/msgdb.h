// The game's message database, data_jp/msgdb/msgdb.lua under the game root: a Lua source that assigns a
// text to each message key, plus a table of English translations keyed by the source text. The file is
// scanned, never executed, and read again whenever the game-file overlay's generation moves.
//
// Threads: the database itself may be built from any thread; the answers of msgdb, msgdb_at,
// msgdb_localize_stored and msgdb_index_of_text live in unlocked caches and belong to the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The text of the key in the UI language: the zh-CN translation of the key while it applies to the game's
// text, else (for a UI other than Japanese) the file's English translation of that text, else the text.
// Unknown keys give an empty text. The reference stays valid until the UI language or the game files change.
const std::string& msgdb(std::string_view key);

// msgdb(key) with "$n" replaced by the n-th argument, from the highest n down to 1, so that "$12" is not
// taken for "$1" followed by "2".
std::string msgdb(std::string_view key, const std::vector<std::string>& args);

// A game text (by its wording) in the UI language.
std::string msgdb_translate(std::string_view text);

// A text kept in saved data, in its source or English form, in the UI language (only zh-CN changes it).
std::string msgdb_localize_stored(std::string_view text);

// Whether the database holds at least one English translation.
bool msgdb_has_english();

// The number of the key's first definition (its position among all definitions in file order), else -1.
int msgdb_index(std::string_view key);

// A copy of msgdb of the key with that number; empty for a number outside 0..definitions-1.
std::string msgdb_at(int32_t number);

// The number of the first message whose key starts with the prefix and whose text equals the text, else -1.
int msgdb_index_of_text(std::string_view text, std::string_view prefix);

// Forgets the database, the cached answers and the decided game locale, so that they are taken again from
// the game folder as it is now (after the game root was set to another folder).
void msgdb_reload();

// 1 when the game data is the export edition, else 0; decided once: VL_LOCALE when set and not empty
// ("export", "en" or "1" give 1, anything else 0), else 0 when <root>/data_jp is a folder, 1 when
// <root>/data_en is, else 0.
int game_locale();

// Printable ASCII turned into full-width characters (a space becomes the ideographic space); every other
// byte, multi-byte UTF-8 included, is copied unchanged.
std::string full_width(std::string_view text);

}  // namespace vl
