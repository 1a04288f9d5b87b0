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
// All UI text in the CJK TrueType font; VL_CJK_FONT, when set, decides instead ("ttf" = on).
void set_lang_cjk_ttf_all(bool on);
bool lang_cjk_ttf_all();

}  // namespace vl
