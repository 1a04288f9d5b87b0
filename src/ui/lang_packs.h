// Which language packs the UI uses and whether all UI text is drawn in the CJK TrueType font. So far the
// settings themselves: applying the packs to the game files comes with the rest of the language support.
#pragma once

#include <string>

namespace vl {

// The pack setting: empty = the language's own pack, "none" = no pack, or pack ids separated by commas.
void set_lang_packs(const std::string& setting);
std::string lang_packs_setting();
// All UI text in the CJK TrueType font; VL_CJK_FONT, when set, decides instead ("ttf" = on).
void set_lang_cjk_ttf_all(bool on);
bool lang_cjk_ttf_all();

}  // namespace vl
