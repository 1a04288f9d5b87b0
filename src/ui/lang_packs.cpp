#include "ui/lang_packs.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "data/overlay.h"
#include "data/packs.h"

namespace vl {

namespace {
std::string g_setting;
bool g_cjk_all = false;
bool g_applied = false;
std::vector<std::string> g_in_use;  // the ids last handed to the overlay

std::string without_spaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') out += c;
    return out;
}
}  // namespace

void set_lang_packs(const std::string& setting) {
    g_setting = setting;
    if (g_applied) apply_lang_packs(ui_lang());
}

std::vector<std::string> lang_pack_ids(const std::string& setting, UiLang lang) {
    const std::string compact = without_spaces(setting);
    const std::string word = ascii_lower(compact);
    std::vector<std::string> ids;
    if (word.empty() || word == "auto") {
        if (lang == kUiJapanese) return ids;
        if (const GamePack* p = game_pack_for_language(ui_lang_name(lang))) ids.push_back(p->id);
        return ids;
    }
    if (word == "off" || word == "none") return ids;
    size_t start = 0;
    while (start <= compact.size()) {
        size_t end = compact.find(',', start);
        if (end == std::string::npos) end = compact.size();
        if (end > start) ids.push_back(compact.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

void apply_lang_packs(UiLang lang, bool again) {
    std::vector<std::string> ids = lang_pack_ids(g_setting, lang);
    if (g_applied && !again && ids == g_in_use) return;
    g_applied = true;
    g_in_use = ids;
    use_game_packs(ids);
    if (lang != kUiJapanese && ids.empty() && g_setting.empty())
        std::fprintf(stderr, "lang: no %s pack installed: %s\n", ui_lang_name(lang),
                     lang == kUiChinese ? "our translated texts, the pictures' words as in the dump"
                                        : "the dump's own texts (Japanese in the original game; English in an "
                                          "English-patched dump)");
}

bool lang_packs_applied() { return g_applied; }

std::string lang_packs_setting() { return g_setting; }

void set_lang_cjk_ttf_all(bool on) {
    if (!std::getenv("VL_CJK_FONT")) g_cjk_all = on;
}

bool lang_cjk_ttf_all() {
    if (const char* env = std::getenv("VL_CJK_FONT")) return std::string_view(env) == "ttf";
    return g_cjk_all;
}

}  // namespace vl
