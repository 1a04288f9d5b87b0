/*
 * Holds the current language, its change counter and one translation table indexed both by key and
 * by source hash. The table's files are read by the first switch to Chinese or the first lookup
 * while Chinese is active. A lookup hashes the caller's source text and compares it with the
 * recorded hash, so a translation of wording that has since changed is not used. Lookups signal a
 * miss with null, on which tr falls back to the text it was given.
 */
#include "data/lang.h"

#include <cstdio>
#include <unordered_map>

#include "base/text.h"
#include "data/translation_files.h"

namespace vl {

namespace {

// src means something only while has_src is set, since 0 is a possible hash; src_ja carries its
// own presence.
struct Entry {
    uint32_t src = 0;
    std::string text;
    std::optional<uint32_t> src_ja;
    std::string text_ja;
    bool has_src = false;
};

// The transparent hash, together with std::equal_to<>, lets by_key be searched with a string_view
// without building a std::string for each lookup.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Table {
    bool loaded = false;  // set before its files are read, so that they are read at most once a run
    std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> by_key;
    std::unordered_map<uint32_t, std::string> by_source;
};

UiLang g_lang = kUiEnglish;
uint32_t g_lang_gen = 0;

// Only zh-CN has translations; the table lives for the rest of the run.
Table& chinese_table() {
    static Table* t = new Table;
    return *t;
}

// The zh-CN table, its files read on first use.
Table& chinese() {
    Table& t = chinese_table();
    if (t.loaded) return t;
    t.loaded = true;
    const std::string dir = lang_dir() + "/zh-CN";
    const size_t files = lang_read_folder(dir);
    std::fprintf(stderr, "lang: %s: %zu translations from %zu files in %s\n", "zh-CN", t.by_key.size(), files,
                 dir.c_str());
    return t;
}

}  // namespace

UiLang ui_lang() { return g_lang; }

uint32_t ui_lang_generation() { return g_lang_gen; }

LangPackHooks g_lang_pack_hooks;

void set_ui_lang(UiLang lang) {
    const bool changed = lang != g_lang;
    if (changed) ++g_lang_gen;
    // Choosing the current language again still goes on while the hook reports no packs applied,
    // so a first call with English, the starting language, lays its packs too. The generation does
    // not grow then.
    if (!changed && g_lang_pack_hooks.applied && g_lang_pack_hooks.applied()) return;
    g_lang = lang;
    if (lang == kUiChinese) chinese();
    if (g_lang_pack_hooks.apply) g_lang_pack_hooks.apply(lang);
}

const char* ui_lang_name(UiLang lang) {
    if (lang == kUiJapanese) return "ja";
    if (lang == kUiChinese) return "zh-CN";
    return "en";
}

bool ui_lang_parse(std::string_view name, UiLang& out) {
    std::string s(name);
    for (char& c : s) {
        c = ascii_lower(c);
        if (c == '_') c = '-';
    }
    if (s == "ja" || s == "jp" || s == "ja-jp" || s == "japanese") {
        out = kUiJapanese;
    } else if (s == "en" || s == "en-us" || s == "english") {
        out = kUiEnglish;
    } else if (s == "zh-cn" || s == "zh" || s == "cn" || s == "zh-hans" || s == "chinese") {
        out = kUiChinese;
    } else {
        return false;
    }
    return true;
}

uint32_t fnv1a32(std::string_view text) {
    uint32_t h = 0x811C9DC5u;
    for (char c : text) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would alter the upper
        // bits of the hash and break every match for non-ASCII text. The multiplication wraps
        // modulo 2^32.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

void lang_table_add(const LangEntry& in) {
    Entry e;
    e.text = in.text;
    e.has_src = in.src.has_value() && !in.text.empty();
    if (e.has_src) e.src = *in.src;
    if (in.src_ja) {
        e.text_ja = in.text_ja.empty() ? in.text : in.text_ja;
        if (!e.text_ja.empty()) e.src_ja = in.src_ja;
    }
    if (!e.has_src && !e.src_ja) return;
    Table& t = chinese_table();
    // Both insertions copy their text and so have to precede the move into by_key. emplace keeps
    // an existing hash entry, whereas the key assignment overwrites; replacing a key therefore
    // leaves its earlier wording entries in by_source.
    if (e.has_src) t.by_source.emplace(e.src, e.text);
    if (e.src_ja) t.by_source.emplace(*e.src_ja, e.text_ja);
    t.by_key[in.key] = std::move(e);
}

const std::string* lang_text(std::string_view key, std::string_view source) {
    if (g_lang != kUiChinese) return nullptr;
    const Table& t = chinese();
    const auto it = t.by_key.find(key);
    if (it == t.by_key.end()) return nullptr;
    const Entry& e = it->second;
    const uint32_t h = fnv1a32(source);
    // The main source is tried first, then the Japanese one, each with its own text; a source
    // matching neither gives null.
    if (e.has_src && h == e.src) return &e.text;
    if (e.src_ja) return h == *e.src_ja ? &e.text_ja : nullptr;
    return nullptr;
}

const std::string* lang_text_by_source(std::string_view source) {
    if (g_lang != kUiChinese) return nullptr;
    const Table& t = chinese();
    const auto it = t.by_source.find(fnv1a32(source));
    return it == t.by_source.end() ? nullptr : &it->second;
}

std::string tr(std::string_view text) {
    if (g_lang == kUiChinese) {
        // The text serves as both key and source, so an entry for "Save" needs the key "port:Save"
        // and the hash of "Save".
        const std::string* s = lang_text("port:" + std::string(text), text);
        if (s) return *s;
    }
    return std::string(text);
}

std::string tr(std::string_view text, const std::vector<std::string>& args) {
    return fill_placeholders(tr(text), args);
}

std::string fill_placeholders(std::string_view s, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The byte after "$" counted from "1", unsigned: "$0" and any byte below "1" come out too large.
        const size_t n =
            i + 1 < s.size() ? uint32_t{static_cast<unsigned char>(s[i + 1])} - uint32_t{'1'} : args.size();
        // Just one byte after "$" is considered: with two arguments "$2" gives args[1], "$3" stays
        // as written, and "$10" gives args[0] followed by "0". At the last byte n equals
        // args.size(), so a final "$" fails this test.
        if (s[i] == '$' && n < args.size()) {
            out += args[n];
            ++i;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace vl
