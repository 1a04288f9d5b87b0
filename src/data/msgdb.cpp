#include "base/switches.h"
#include "data/msgdb.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/paths.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/overlay.h"
#include "data/lang.h"

namespace vl {

namespace {

constexpr size_t npos = std::string_view::npos;

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// Bump storage for the database's texts: one allocation per large chunk instead of one per text. Texts
// never move once stored, so the tables hold views of them.
class Arena {
public:
    // The first chunk is as large as asked (the file's size holds nearly every text); later ones 1 MiB.
    explicit Arena(size_t first_chunk = kMinChunk) : next_chunk_(first_chunk) {}
    std::string_view keep(std::string_view s) {
        if (s.size() > left_) {
            const size_t n = std::max(s.size(), next_chunk_);
            chunks_.emplace_back(new char[n]);
            cur_ = chunks_.back().get();
            left_ = n;
            next_chunk_ = kMinChunk;
        }
        if (!s.empty()) std::memcpy(cur_, s.data(), s.size());
        const std::string_view kept(cur_, s.size());
        cur_ += s.size();
        left_ -= s.size();
        return kept;
    }

private:
    static constexpr size_t kMinChunk = 1 << 20;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* cur_ = nullptr;
    size_t left_ = 0;
    size_t next_chunk_;
};

template <class V>
using ViewMap = std::unordered_map<std::string_view, V>;

struct MsgDb {
    explicit MsgDb(size_t file_size) : arena(file_size) {}
    Arena arena;                             // every text below lives here
    ViewMap<std::string_view> texts;         // key -> text (the last definition wins)
    ViewMap<std::string_view> english;       // source text -> English text (the last translation wins)
    std::vector<std::string_view> keys;      // every definition in file order: a message's number is its place
    ViewMap<int> index;                      // key -> number of its first definition
};

constexpr std::string_view kId = "MessageID = \"";
constexpr std::string_view kMsg = "Message = \"";
constexpr std::string_view kOpen = "\n['";
constexpr std::string_view kLongOpen = "[===[";
constexpr std::string_view kEnd = "]===]";
// The expected form "'] = [===[" leaves 4 bytes between the quote and the long bracket.
constexpr size_t kMaxMidGap = 8;

// Moves on whenever msgdb_reload asks for everything to be taken again.
std::atomic<uint32_t> g_epoch{0};

// A quoted string from `at` (just after the opening quote): \n and \t as usual, a backslash before any
// other byte gives that byte, a backslash at the very end stays. `at` ends after the closing quote.
// `out` is the caller's buffer, reused from string to string.
void lua_quoted(std::string_view text, size_t& at, char quote, std::string& out) {
    out.clear();
    size_t i = at;
    for (;;) {
        size_t stop = i;
        while (stop < text.size() && text[stop] != quote && text[stop] != '\\') ++stop;
        out.append(text.substr(i, stop - i));  // the run up to the quote or backslash
        if (stop == text.size()) {
            at = text.size();
            return;
        }
        if (text[stop] == quote) {
            at = stop + 1;
            return;
        }
        if (stop + 1 == text.size()) {  // a backslash as the last byte stays
            out.push_back('\\');
            at = text.size();
            return;
        }
        const char c = text[stop + 1];
        out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
        i = stop + 2;
    }
}

// How many times the pattern occurs: sizes the tables before they are filled.
size_t count_of(std::string_view text, std::string_view pattern) {
    size_t n = 0;
    for (size_t at = text.find(pattern); at != npos; at = text.find(pattern, at + pattern.size())) ++n;
    return n;
}

void scan_messages(std::string_view text, MsgDb& d) {
    std::string buf;
    size_t at = 0;
    for (;;) {
        const size_t id = text.find(kId, at);
        if (id == npos) return;
        at = id + kId.size();
        lua_quoted(text, at, '"', buf);
        const size_t msg = text.find(kMsg, at);
        if (msg == npos) return;
        std::string_view key;
        if (const auto seen = d.index.find(buf); seen != d.index.end()) {
            key = seen->first;
        } else {
            key = d.arena.keep(buf);
            d.index.emplace(key, static_cast<int>(d.keys.size()));
        }
        at = msg + kMsg.size();
        lua_quoted(text, at, '"', buf);
        d.keys.push_back(key);
        d.texts.insert_or_assign(key, d.arena.keep(buf));
    }
}

void scan_translations(std::string_view text, MsgDb& d) {
    std::string source;
    size_t at = 0;
    for (;;) {
        const size_t open = text.find(kOpen, at);
        if (open == npos) return;
        at = open + kOpen.size();
        lua_quoted(text, at, '\'', source);
        const size_t body = text.find(kLongOpen, at);
        if (body == npos) return;
        const size_t end = text.find(kEnd, body + kLongOpen.size());
        if (end == npos) return;
        if (body - at > kMaxMidGap) continue;  // not this entry's bracket: search on after the source
        const size_t from = body + kLongOpen.size();
        const std::string_view english = d.arena.keep(text.substr(from, end - from));
        if (const auto it = d.english.find(source); it != d.english.end()) {
            it->second = english;
        } else {
            d.english.emplace(d.arena.keep(source), english);
        }
        at = end + kEnd.size();
    }
}

// The messages and translations of the file's text into an empty database.
void fill_db(std::string_view text, MsgDb& d) {
    const size_t messages = count_of(text, kId);
    d.keys.reserve(messages);
    d.texts.reserve(messages);
    d.index.reserve(messages);
    d.english.reserve(count_of(text, kOpen));
    scan_messages(text, d);
    scan_translations(text, d);
}

MsgDb* build_db() {
    const std::vector<uint8_t> bytes = load(game_root() + "/data_jp/msgdb/msgdb.lua");
    auto* d = new MsgDb(bytes.size());
    if (bytes.empty())
        std::fprintf(stderr, "msgdb: data_jp/msgdb/msgdb.lua not found\n");
    else
        fill_db(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *d);
    std::fprintf(stderr, "msgdb: %zu messages, %zu translations\n", d->texts.size(), d->english.size());
    return d;
}

// The current database. Replaced databases are never freed (other threads may still read them); they stay
// listed so that they remain reachable.
const MsgDb& db() {
    static std::mutex m;
    static auto* built = new std::vector<const MsgDb*>;
    static uint32_t gen = 0;
    static uint32_t epoch = 0;
    std::lock_guard<std::mutex> lock(m);
    const uint32_t now = game_files_generation();
    const uint32_t now_epoch = g_epoch.load();
    if (!built->empty() && gen == now && epoch == now_epoch) return *built->back();
    gen = now;
    epoch = now_epoch;
    built->push_back(build_db());
    return *built->back();
}

// Answers already given, valid for one UI language, one game-file generation and one epoch.
struct AnswerCache {
    StringMap<std::string> answers;
    uint32_t lang_gen = 0;
    uint32_t files_gen = 0;
    uint32_t epoch = 0;
};

AnswerCache& cache() {
    static auto* c = new AnswerCache;
    return *c;
}

struct Generation {
    std::optional<uint32_t> files;
    uint32_t epoch = 0;
    bool current() const { return files && *files == game_files_generation() && epoch == g_epoch.load(); }
    void take() {
        files = game_files_generation();
        epoch = g_epoch.load();
    }
};

// English text -> source text, for texts kept in saved data.
struct ReverseMap {
    Generation gen;
    StringMap<std::string> source_of;
};

// Key prefix -> (message text -> first message number).
struct IndexOfText {
    Generation gen;
    StringMap<StringMap<int>> by_prefix;
};

std::atomic<int> g_locale{-1};

int detect_locale() {
    if (const std::string v = env_text("VL_LOCALE"); !v.empty()) {
        return v == "export" || v == "en" || v == "1" ? 1 : 0;
    }
    const std::string root = game_root();
    if (is_dir(root + "/data_jp")) return 0;
    return is_dir(root + "/data_en") ? 1 : 0;
}

void append_utf8_3(std::string& out, uint32_t code) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

}  // namespace

const std::string& msgdb(std::string_view key) {
    AnswerCache& c = cache();
    const uint32_t lang_gen = ui_lang_generation();
    const uint32_t files_gen = game_files_generation();
    const uint32_t epoch = g_epoch.load(std::memory_order_relaxed);
    if (lang_gen != c.lang_gen || files_gen != c.files_gen || epoch != c.epoch) {
        c.answers.clear();
        c.lang_gen = lang_gen;
        c.files_gen = files_gen;
        c.epoch = epoch;
    }
    if (const auto hit = c.answers.find(key); hit != c.answers.end()) return hit->second;

    const MsgDb& d = db();
    std::string answer;
    if (const auto it = d.texts.find(key); it != d.texts.end()) {
        const std::string_view source = it->second;
        if (const std::string* t = lang_text(key, source)) {
            answer = *t;
        } else if (const auto en = d.english.find(source); ui_lang() != kUiJapanese && en != d.english.end()) {
            answer = std::string(en->second);
        } else {
            answer = std::string(source);
        }
    }
    return c.answers.emplace(std::string(key), std::move(answer)).first->second;
}

std::string msgdb(std::string_view key, const std::vector<std::string>& args) {
    std::string s = msgdb(key);
    for (size_t n = args.size(); n >= 1; --n) {
        std::string mark(1, '$');
        mark += std::to_string(n);
        const std::string& arg = args[n - 1];
        for (size_t at = s.find(mark); at != npos; at = s.find(mark, at + arg.size())) s.replace(at, mark.size(), arg);
    }
    return s;
}

std::string msgdb_translate(std::string_view text) {
    const MsgDb& d = db();
    if (const std::string* t = lang_text_by_source(text)) return *t;
    if (ui_lang() == kUiJapanese) return std::string(text);
    const auto en = d.english.find(text);
    return std::string(en != d.english.end() ? en->second : text);
}

std::string msgdb_localize_stored(std::string_view text) {
    if (text.empty() || ui_lang() == kUiEnglish || ui_lang() == kUiJapanese) return std::string(text);
    if (const std::string* t = lang_text_by_source(text)) return *t;
    static auto* reverse = new ReverseMap;
    if (!reverse->gen.current()) {
        reverse->source_of.clear();
        for (const auto& [source, english] : db().english)
            reverse->source_of.insert_or_assign(std::string(english), std::string(source));
        reverse->gen.take();
    }
    const auto it = reverse->source_of.find(text);
    if (it != reverse->source_of.end())
        if (const std::string* t = lang_text_by_source(it->second)) return *t;
    return std::string(text);
}

bool msgdb_has_english() { return !db().english.empty(); }

int msgdb_index(std::string_view key) {
    const MsgDb& d = db();
    const auto it = d.index.find(key);
    return it == d.index.end() ? -1 : it->second;
}

std::string msgdb_at(int32_t number) {
    const MsgDb& d = db();
    if (number < 0 || static_cast<size_t>(number) >= d.keys.size()) return {};
    return msgdb(d.keys[static_cast<size_t>(number)]);
}

int msgdb_index_of_text(std::string_view text, std::string_view prefix) {
    static auto* map = new IndexOfText;
    if (!map->gen.current()) {
        map->by_prefix.clear();
        map->gen.take();
    }
    auto it = map->by_prefix.find(prefix);
    if (it == map->by_prefix.end()) {
        const MsgDb& d = db();
        StringMap<int> numbers;
        for (size_t i = 0; i < d.keys.size(); ++i) {
            const std::string_view key = d.keys[i];
            if (!key.starts_with(prefix)) continue;
            if (const auto t = d.texts.find(key); t != d.texts.end())
                numbers.try_emplace(std::string(t->second), static_cast<int>(i));
        }
        it = map->by_prefix.emplace(std::string(prefix), std::move(numbers)).first;
    }
    const auto found = it->second.find(text);
    return found == it->second.end() ? -1 : found->second;
}

void msgdb_reload() {
    g_locale.store(-1);
    g_epoch.fetch_add(1);
}

int game_locale() {
    int v = g_locale.load();
    if (v < 0) {
        v = detect_locale();
        g_locale.store(v);
    }
    return v;
}

std::string full_width(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            append_utf8_3(out, 0x3000);
        } else if (c >= '!' && c <= '~') {
            append_utf8_3(out, c + 0xFEE0u);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

}  // namespace vl
