// Which language packs the UI uses, laid over the game files through the game-file overlay, and whether
// all UI text is drawn in the CJK TrueType font. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "data/lang.h"

namespace vl {

// The pack setting: empty (or "auto") = the language's own pack, "off"/"none" = no pack, or pack ids
// separated by commas. Once packs were applied, a new setting is applied at once for the UI language.
void set_lang_packs(const std::string& setting);
std::string lang_packs_setting();
// The pack ids a setting names for a language: for the empty setting and "auto" the first usable installed
// pack of the language (en, zh-CN; none for ja); none for "off" and "none"; else the listed ids. Whitespace
// is dropped and the words are compared in any case; listed ids keep their case, empty items are skipped.
std::vector<std::string> lang_pack_ids(const std::string& setting, UiLang lang);
// Makes the setting's packs for the language the game-file overlay (no pack switches it off); nothing when
// they are the packs applied last, unless `again` (a rescan may have replaced their folders).
void apply_lang_packs(UiLang lang, bool again = false);
bool lang_packs_applied();
// Whether a usable pack is installed for the language (never for ja, which needs none).
bool lang_pack_installed(UiLang lang);
// Lets set_ui_lang apply the packs of the language it sets.
void install_lang_pack_hooks();

// The FNV-1a hash, as eight lower-case hex digits, of the ".json" files in the art folder hashed as one
// stream in path order; empty when there are none.
std::string lang_art_hash(const std::string& folder);
// Whether an art manifest's first eight bytes name that hash (always true without art files).
bool lang_art_matches(const std::string& manifest, const std::string& folder);
// All UI text in the CJK TrueType font; VL_CJK_FONT, when set, decides instead ("ttf" = on).
void set_lang_cjk_ttf_all(bool on);
bool lang_cjk_ttf_all();

}  // namespace vl
