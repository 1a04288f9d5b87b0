/*
 * Turns raw text of the game's files into the strings and pictures that cut-ins show. The tag
 * helpers cut pieces out of text by plain search, and the message functions build on them, adding
 * translation and the player's car name. The message database is parsed whole on first use and
 * kept until the game file generation changes. Faces are kept by name in a map for the run; a
 * prefetch only prepares their files, and the texture itself is made when cutin_face first asks
 * for it.
 */
#include "hud/cutin_text.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "data/car_path.h"
#include "data/folders.h"
#include "data/json.h"
#include "data/lang.h"
#include "data/nut.h"
#include "data/overlay.h"
#include "gpu/arena.h"
#include "gpu/prefetch.h"

namespace vl {

namespace {

constexpr const char* kPlayerCar = "##PLAYER_CAR##";

// Face name → texture; an empty texture marks a face that failed (std::map: pointers stay valid).
std::map<std::string, GpuTexture>& faces() {
    static std::map<std::string, GpuTexture> cache;
    return cache;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// A prefetched file is final: if its preparation failed, the result is empty and the file is not
// read a second time. Only the first texture of the first entry is used as the face.
GpuTexture load_face(const std::string& name) {
    const std::string path = face_path(name);
    if (std::shared_ptr<PreparedNut> ready = take_prepared_nut(path)) {
        if (ready->ok && !ready->textures.empty()) return make_prepared_texture(ready->textures.front().second);
    } else if (std::vector<NutFile> files; nut_load_all(path, files) && !files.empty() && !files[0].textures.empty()) {
        return make_texture(files[0].textures.front());
    }
    return {};
}

}  // namespace

std::string cutin_read_text(const std::string& path) { return read_text(game_file(path)); }

std::string cutin_field(const std::string& text, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const size_t a = text.find(open);
    if (a == std::string::npos) return {};
    const size_t from = a + open.size();
    const size_t b = text.find("</" + tag + ">", from);
    if (b == std::string::npos) return {};
    return text.substr(from, b - from);
}

int cutin_ival(const std::string& text, const std::string& tag) { return std::atoi(cutin_field(text, tag).c_str()); }

float cutin_fval(const std::string& text, const std::string& tag) {
    return static_cast<float>(std::atof(cutin_field(text, tag).c_str()));
}

std::vector<std::string> cutin_seeds(const std::string& text, const std::string& list) {
    std::vector<std::string> out;
    const size_t at = text.find("<LIST_TYPE>" + list + "</LIST_TYPE>");
    if (at == std::string::npos) return out;
    // Without a closing DATA tag the list runs to the end of the text. With one, a block that
    // starts or closes behind it belongs to something else and ends the scan.
    const size_t limit = text.find("</DATA>", at);
    for (size_t seed = text.find("<SEED>", at); seed != std::string::npos && (limit == std::string::npos || seed < limit);
         seed = text.find("<SEED>", seed + 1)) {
        const size_t end = text.find("</SEED>", seed);
        if (end == std::string::npos || (limit != std::string::npos && end > limit)) break;
        out.push_back(text.substr(seed, end - seed));
    }
    return out;
}

std::string cutin_message_prefix(const std::string& path) {
    std::string p = path;
    // Each search starts again at the front, so longer runs shrink too: "a///b" becomes "a//b" and
    // then "a/b".
    for (size_t at = p.find("//"); at != std::string::npos; at = p.find("//")) p.replace(at, 2, "/");
    std::vector<size_t> seps;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] == '/' || p[i] == '\\') seps.push_back(i);
    if (seps.size() < 3) return {};
    // The last three separators enclose the two folder names. "data/scene/EV01/012/Message.xmlt"
    // has separators at 4, 10, 15 and 19, so a, b and c are 10, 15 and 19 and the prefix is
    // "scene:EV01/012/".
    const size_t a = seps[seps.size() - 3], b = seps[seps.size() - 2], c = seps.back();
    return "scene:" + p.substr(a + 1, b - a - 1) + "/" + p.substr(b + 1, c - b - 1) + "/";
}

std::vector<std::string> cutin_messages(const std::string& path, const std::string& car) {
    std::vector<std::string> out;
    const std::string text = cutin_read_text(path);
    if (text.empty()) return out;
    const std::string prefix = cutin_message_prefix(path);
    // Without a prefix the keys would be bare numbers that do not tell one scene from another, so
    // translation is skipped.
    const bool chinese = !prefix.empty() && ui_lang() == kUiChinese;
    for (size_t at = text.find("<MES>"); at != std::string::npos; at = text.find("<MES>", at + 1)) {
        const size_t from = at + 5, end = text.find("</MES>", from);
        if (end == std::string::npos) break;
        std::string message = text.substr(from, end - from);
        if (chinese) {
            // The key number is the message's zero-based place in the file, which is the count of
            // messages stored so far. Carriage returns are dropped only from the copy used for the
            // lookup; an untranslated message keeps them.
            std::string source = message;
            std::erase(source, '\r');
            if (const std::string* t = lang_text(prefix + std::to_string(out.size()), source)) message = *t;
        }
        // This comes after the translation, so the lookup sees the source text with its
        // placeholder, and a placeholder inside the translation is filled in as well.
        replace_all(message, kPlayerCar, car);
        out.push_back(std::move(message));
    }
    return out;
}

namespace {

// The message database as the cut-ins read it: the first record of an id wins, texts are taken raw up to
// the first quote followed by a comma, and the translations come from the "tt" table.
struct CutinMsgdb {
    // Needed beside the generation, because a fresh object's generation of 0 alone would not show
    // whether anything was read.
    bool built = false;
    uint32_t generation = 0;
    std::unordered_map<std::string, std::string> texts, english;
};

// Pairs each id with the next message text behind it and stops at the first incomplete record,
// keeping those before it. Quotes inside a text survive unless a comma follows: from Message =
// "say "hi" now", the text taken is say "hi" now.
void scan_records(const std::string& t, CutinMsgdb& db) {
    static const std::string kId = "MessageID = \"", kMessage = "Message = \"";
    for (size_t at = t.find(kId); at != std::string::npos; at = t.find(kId, at)) {
        const size_t from = at + kId.size(), close = t.find('"', from);
        if (close == std::string::npos) return;
        const size_t msg = t.find(kMessage, close);
        if (msg == std::string::npos) return;
        const size_t text = msg + kMessage.size(), end = t.find("\",", text);
        if (end == std::string::npos) return;
        db.texts.emplace(t.substr(from, close - from), t.substr(text, end - text));
        at = end;
    }
}

// The keys of this table are the original texts, not message ids, so msgdb_message looks here with
// the text it found first. The search starts at the table's opening, so brackets earlier in the
// file are not mistaken for entries. For a repeated key the first translation stays.
void scan_translations(const std::string& t, CutinMsgdb& db) {
    static const std::string kOpen = "['", kMid = "'] = [===[", kEnd = "]===]";
    const size_t table = t.find("local tt = {");
    if (table == std::string::npos) return;
    for (size_t at = t.find(kOpen, table); at != std::string::npos; at = t.find(kOpen, at)) {
        const size_t mid = t.find(kMid, at + kOpen.size());
        if (mid == std::string::npos) return;
        const size_t end = t.find(kEnd, mid + kMid.size());
        if (end == std::string::npos) return;
        db.english.emplace(t.substr(at + kOpen.size(), mid - at - kOpen.size()),
                           t.substr(mid + kMid.size(), end - mid - kMid.size()));
        at = end + kEnd.size();
    }
}

const CutinMsgdb& cutin_msgdb() {
    static CutinMsgdb db;
    if (db.built && db.generation == game_files_generation()) return db;
    db = CutinMsgdb{};
    // Set even when the file turns out to be unreadable, so that a failed read is not repeated on
    // every lookup but only after the generation changes.
    db.built = true;
    db.generation = game_files_generation();
    const std::string text = cutin_read_text(game_root() + "/data_jp/msgdb/msgdb.lua");
    scan_records(text, db);
    scan_translations(text, db);
    return db;
}

}  // namespace

std::string msgdb_message(const std::string& id) {
    const CutinMsgdb& db = cutin_msgdb();
    const auto it = db.texts.find(id);
    if (it == db.texts.end()) return {};
    // A translation filed under the id comes first. After that any UI language but Japanese tries
    // the database's own table, and the original text is the last resort.
    if (const std::string* t = lang_text(id, it->second)) return *t;
    if (ui_lang() != kUiJapanese)
        if (const auto en = db.english.find(it->second); en != db.english.end()) return en->second;
    return it->second;
}

std::string cutin_spec_name(const std::string& name) {
    std::string n = name;
    const size_t last = n.rfind('_');
    // Everything from the last underscore on is cut: "CRC_AB12_tom" has it at 8, so four
    // characters from 4 on give "PLC_AB12". A position below 5 would leave no code between the two
    // underscores, so such a name stays as it is.
    if (n.rfind("CRC_", 0) == 0 && last != std::string::npos && last >= 5) n = "PLC_" + n.substr(4, last - 4);
    return "specification/" + n + "_Specification.lua";
}

std::string cutin_car_name(const std::string& name) {
    const std::string text = cutin_read_text(car_path(cutin_spec_name(name)));
    const size_t key = text.find("CarNameFor2Dtest2");
    if (key == std::string::npos) return {};
    const size_t a = text.find('"', key);
    if (a == std::string::npos) return {};
    const size_t b = text.find('"', a + 1);
    if (b == std::string::npos) return {};
    return text.substr(a + 1, b - a - 1);
}

std::string face_path(const std::string& name) { return game_root() + "/data_jp/scene/tex/" + name + ".nut"; }

const GpuTexture* cutin_face(const std::string& name) {
    auto& cache = faces();
    if (const auto it = cache.find(name); it != cache.end()) return it->second.empty() ? nullptr : &it->second;
    // The entry is created before loading, so a failed load leaves an empty texture behind, and
    // that is what marks the face as tried.
    GpuTexture& entry = cache[name];
    {
        // Held only around the load, so that just the face's GPU objects are made to outlive the
        // race.
        const GpuKeep keep;
        entry = load_face(name);
    }
    if (entry.empty()) {
        std::fprintf(stderr, "cutin: face %s not found\n", name.c_str());
        return nullptr;
    }
    return &entry;
}

void cutin_prefetch_faces(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (const std::string& n : names) {
        // Failed faces are in the cache too and are not requested again. The set drops names
        // repeated within this one call.
        if (n.empty() || faces().count(n) || !seen.insert(n).second) continue;
        paths.push_back(face_path(n));
    }
    if (!paths.empty()) prefetch_textures(paths);
}

bool cutin_face_cached(const std::string& name) { return faces().count(name) != 0; }

}  // namespace vl
