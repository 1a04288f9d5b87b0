/*
 * Decides which game packs the overlay uses for a UI language. The setting is stored in a global,
 * resolved to pack ids when packs are applied, and handed to use_game_packs; a setting changed
 * before the first application is only stored, a later change takes effect at once. Chinese packs
 * are also compared with a hash of this program's own art list, and the choice of CJK font is kept
 * here too.
 */
#include "base/switches.h"
#include "ui/lang_packs.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "data/files.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "data/translation_files.h"

namespace vl {

namespace {
std::string g_setting;
bool g_cjk_all = false;
bool g_applied = false;
std::vector<std::string> g_in_use;  // the ids last handed to the overlay

// Drops whitespace everywhere, not just at the ends, so "a, b" becomes "a,b".
std::string without_spaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') out += c;
    return out;
}

// An active Chinese pack whose pictures were redrawn for another list of texture art than ours gets one line.
void check_art_manifests() {
    for (const GamePack& p : active_game_packs()) {
        if (p.language != "zh-CN") continue;
        const std::vector<uint8_t> manifest = read_file(p.dir + "/art-manifest.txt");
        // A pack without manifest content is skipped silently, since there is nothing to compare.
        if (manifest.empty()) continue;
        if (!lang_art_matches(std::string(manifest.begin(), manifest.end()), lang_dir() + "/zh-CN/art"))
            std::fprintf(stderr,
                         "lang: the pack %s was made from another version of the texture art's list "
                         "(port/lang/%s/art): its pictures may not match this program's texts\n",
                         p.id.c_str(), "zh-CN");
    }
}
}  // namespace

// The files are hashed as one stream without names or separators, so the order given by
// lang_json_files affects the result. An empty string means that the folder holds no such files.
std::string lang_art_hash(const std::string& folder) {
    const std::vector<std::string> files = lang_json_files(folder);
    if (files.empty()) return "";
    uint32_t h = 0x811C9DC5u;  // one FNV-1a stream over every file
    for (const std::string& path : files)
        for (const uint8_t b : read_file(path)) {
            h ^= b;
            h *= 16777619u;
        }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", h);
    return text;
}

// Without local art files everything matches. Only the first 8 characters are compared, as
// lower-case hex digits, so a manifest may hold more text after them.
bool lang_art_matches(const std::string& manifest, const std::string& folder) {
    const std::string want = lang_art_hash(folder);
    if (want.empty()) return true;
    return manifest.size() >= 8 && manifest.compare(0, 8, want) == 0;
}

bool lang_pack_installed(UiLang lang) {
    if (lang == kUiJapanese) return false;
    return game_pack_for_language(lang == kUiChinese ? "zh-CN" : "en") != nullptr;
}

void install_lang_pack_hooks() {
    g_lang_pack_hooks.applied = [] { return lang_packs_applied(); };
    g_lang_pack_hooks.apply = [](UiLang lang) { apply_lang_packs(lang); };
}

void set_lang_packs(const std::string& setting) {
    g_setting = setting;
    if (g_applied) apply_lang_packs(ui_lang());
}

// Empty or "auto" picks the installed pack for the language, and none for Japanese; "off" and
// "none" give no packs. Anything else is a comma list whose order and letter case are kept, with
// empty entries skipped: "A,,b" gives A and b.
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
    // Unchanged ids are not applied again unless `again` asks for it. The first call always goes
    // through, even with an empty list, so that g_applied is set.
    if (g_applied && !again && ids == g_in_use) return;
    g_applied = true;
    g_in_use = ids;
    use_game_packs(ids);
    // The note appears only while the setting is empty; an explicit "off" or "auto" stays silent.
    if (lang != kUiJapanese && ids.empty() && g_setting.empty())
        std::fprintf(stderr, "lang: no %s pack installed: %s\n", ui_lang_name(lang),
                     lang == kUiChinese ? "our translated texts, the pictures' words as in the dump"
                                        : "the dump's own texts (Japanese in the original game; English in an "
                                          "English-patched dump)");
    // Reads the active packs, so it has to follow use_game_packs.
    if (lang == kUiChinese) check_art_manifests();
}

bool lang_packs_applied() { return g_applied; }

std::string lang_packs_setting() { return g_setting; }

void set_lang_cjk_ttf_all(bool on) {
    // While the switch VL_CJK_FONT is set, the call is ignored and the stored value stays as it
    // was.
    if (!switch_set("VL_CJK_FONT")) g_cjk_all = on;
}

bool lang_cjk_ttf_all() {
    // A set switch decides alone: "ttf" gives true and every other value false.
    if (const auto env = switch_value("VL_CJK_FONT")) return *env == "ttf";
    return g_cjk_all;
}

}  // namespace vl
