// The UI language and the translation tables: the current language and its change counter, the program's
// own texts through tr, and the zh-CN translations of game messages by key (lang_text) or by wording
// (lang_text_by_source). A translation counts only while the text it replaces still hashes to the source
// hash recorded with it. Main thread only, nothing is locked.
//
// The zh-CN table is read from the translation folder (data/translation_files.h) when it is first needed;
// tools and tests may add entries through lang_table_add.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum UiLang : int32_t { kUiJapanese = 0, kUiEnglish = 1, kUiChinese = 2 };

UiLang ui_lang();                    // English at process start
uint32_t ui_lang_generation();       // grows by one whenever set_ui_lang changes the language
// Stores the language (reading its table on first use) and lays its language packs over the game files;
// nothing when it is the current one and the packs were applied already.
void set_ui_lang(UiLang lang);

// How set_ui_lang reaches the language packs, which live above this layer; set by the UI side at start-up.
struct LangPackHooks {
    bool (*applied)() = nullptr;   // whether packs were applied for some language
    void (*apply)(UiLang lang) = nullptr;
};
extern LangPackHooks g_lang_pack_hooks;
const char* ui_lang_name(UiLang lang);  // "ja", "en" or "zh-CN" ("en" for any unknown value)
// True when the name (compared lower-cased, "_" as "-") names a language; `out` is written only then.
bool ui_lang_parse(std::string_view name, UiLang& out);

// FNV-1a, 32 bits, over the bytes of the text: the hash of source texts.
uint32_t fnv1a32(std::string_view text);

// The zh-CN translation of a game message while the UI is zh-CN and `source` still hashes to the recorded
// source hash (or the Japanese source hash); else null. Pointers stay valid for the rest of the run.
const std::string* lang_text(std::string_view key, std::string_view source);
const std::string* lang_text_by_source(std::string_view source);

// The program's own English text in the UI language (translations keyed "port:" + text).
std::string tr(std::string_view text);
// Marks an English text that is kept in a table or handed on and goes through tr where it is shown, so that
// the check of the zh-CN tables finds it with the texts given to tr directly.
constexpr const char* tr_mark(const char* text) { return text; }
// The same with the placeholders filled in (fill_placeholders).
std::string tr(std::string_view text, const std::vector<std::string>& args);
// "$1", "$2" ... up to the number of arguments replaced by the arguments, which are not rescanned; a "$" before
// any other byte, or at the end, stays.
std::string fill_placeholders(std::string_view text, const std::vector<std::string>& args);

// One translation of the zh-CN table: `src` is the hash of the source that `text` translates, `src_ja`
// the hash of the Japanese source that `text_ja` translates (an empty text_ja takes `text`). A member
// with neither translation is dropped; a key given again replaces the earlier entry, a source hash keeps
// its first translation.
struct LangEntry {
    std::string key;
    std::optional<uint32_t> src;
    std::string text;
    std::optional<uint32_t> src_ja;
    std::string text_ja;
};
void lang_table_add(const LangEntry& entry);

}  // namespace vl
