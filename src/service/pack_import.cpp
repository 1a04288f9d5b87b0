#include "service/pack_import.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "data/folders.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "data/zip.h"
#include "service/data_check.h"
#include "data/lang.h"
#include "ui/lang_reload.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

struct Outcome {
    bool ok = false;
    std::string message;
    std::vector<std::string> args;
    GamePack pack;
    std::string replaced;
    std::vector<std::string> leftovers;
};

struct ImportState {
    std::mutex mutex;
    bool busy = false;
    bool done = false;
    Outcome outcome;
};

ImportState& import_state() {
    static ImportState* s = new ImportState;  // never destroyed: the import thread is never joined
    return *s;
}

// The message is translated where it is shown, its arguments too.
Outcome refuse(const std::string& message_tr, std::vector<std::string> args) {
    Outcome o;
    o.message = message_tr;
    o.args = std::move(args);
    return o;
}

std::string with_suffix(const std::string& path, const std::string& suffix) { return path + suffix; }

void add_sentence(std::string& text, const std::string& sentence) {
    if (sentence.empty()) return;
    if (!text.empty() && !text.ends_with("。") && !text.ends_with("）")) text += ' ';
    text += sentence;
}

bool same_pack(const GamePack& other, const GamePack& fresh) {
    return other.id == fresh.id ||
           (!other.language.empty() && ascii_lower(other.language) == ascii_lower(fresh.language));
}

// Puts the packs folder back: the new copy and its folder go when they are in place, every backup goes
// back where it was, the temporary copy goes.
void put_back(bool target_moved, const std::string& target, const std::string& unpack_dir,
              const std::vector<std::pair<std::string, std::string>>& backups, const std::string& temp) {
    std::error_code ec;
    if (target_moved) {
        fs::remove_all(target, ec);
        fs::remove_all(unpack_dir, ec);
    }
    for (const auto& [old, bak] : backups) {
        std::error_code rec;
        fs::rename(bak, old, rec);
        if (rec) std::fprintf(stderr, "vorlyn: pack import: could not put %s back: %s\n", old.c_str(), rec.message().c_str());
    }
    fs::remove(temp, ec);
}

Outcome install(const std::string& path, const std::string& packs_folder) {
    if (path.empty() || !is_file(path)) return refuse("Not installed: $1 was not found.", {path});
    const fs::path chosen(path);
    const std::string zip_name = chosen.filename().string();
    std::string text, error;
    if (!zip_pack_json(path, text, &error)) {
        if (error.rfind("not a zip file", 0) == 0) return refuse("Not installed: $1 is not a zip file.", {zip_name});
        if (error == "no pack.json in it" || error == "more than one pack.json in it")
            return refuse("Not installed: $1 is not a vorlyn language pack ($2).", {zip_name, error});
        return refuse("Not installed: the zip is damaged ($1).", {error});
    }
    const GamePack fresh = parse_game_pack(text, chosen.stem().string());
    if (!fresh.error.empty()) {
        const std::string newer = "made for a newer vorlyn (";
        if (fresh.error.rfind(newer, 0) == 0) {
            std::string format = fresh.error.substr(newer.size());
            if (!format.empty() && format.back() == ')') format.pop_back();
            return refuse("Not installed: the pack was made for a newer vorlyn ($1). Update vorlyn first.", {format});
        }
        return refuse("Not installed: $1 is not a vorlyn language pack ($2).", {zip_name, fresh.error});
    }
    if (fresh.language.empty())
        return refuse("Not installed: $1 is not a language pack (its pack.json names no language).", {zip_name});
    // Without a list of the game's files this build cannot tell which data a pack was made for.
    const std::string fingerprint = original_fingerprint();
    if (!fresh.base.empty() && !fingerprint.empty() && fresh.base != fingerprint)
        return refuse("Not installed: the pack was made for another version of the game data ($1; this vorlyn's is $2).",
                      {fresh.base, fingerprint});
    const std::string folder = packs_folder.empty() ? user_dir() + "/packs" : packs_folder;
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!is_dir(folder)) return refuse("Not installed: the copy failed ($1).", {"cannot make " + folder});
    }

    const std::string file_name = ascii_lower(chosen.extension().string()) == ".zip" ? zip_name : chosen.stem().string() + ".zip";
    const std::string target = folder + "/" + file_name;
    const std::string temp = with_suffix(target, ".importing");
    const std::string unpack_dir = folder + "/" + fs::path(file_name).stem().string();
    std::error_code ec;
    fs::remove(temp, ec);
    std::fprintf(stderr, "vorlyn: pack import: %s (%s, language %s, version %s) -> %s\n", path.c_str(), fresh.id.c_str(),
                 fresh.language.c_str(), fresh.version.empty() ? "-" : fresh.version.c_str(), target.c_str());
    ec.clear();
    fs::copy_file(path, temp, fs::copy_options::overwrite_existing, ec);
    std::error_code size_ec;
    const bool same_size = !ec && fs::file_size(temp, size_ec) == fs::file_size(path, size_ec) && !size_ec;
    if (!same_size) {
        const std::string why = ec ? ec.message() : tr_mark("the copy has another size");
        std::error_code ignored;
        fs::remove(temp, ignored);
        return refuse("Not installed: the copy failed ($1).", {why});
    }

    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e.path().string());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> old;
    const auto listed = [&](const std::string& p) { return std::find(old.begin(), old.end(), p) != old.end(); };
    for (const std::string& entry : entries) {
        const std::string name = ascii_lower(fs::path(entry).filename().string());
        if (name.ends_with(".bak") || name.ends_with(".importing") || name.ends_with(".partial") ||
            name.ends_with(".partial2"))
            continue;
        if (is_dir(entry)) {
            if (entry == unpack_dir) {
                if (!is_file(entry + "/.zip-stamp") && !is_file(entry + "/pack.json")) {
                    fs::remove(temp, ec);
                    return refuse("Not installed: a folder $1 that is not a pack is in the way.", {entry});
                }
                if (!listed(entry)) old.push_back(entry);
            } else if (is_file(entry + "/pack.json") && same_pack(read_game_pack(entry), fresh) && !listed(entry)) {
                old.push_back(entry);
            }
            continue;
        }
        if (!is_file(entry) || ascii_lower(fs::path(entry).extension().string()) != ".zip") continue;
        bool is_old = entry == target;
        if (!is_old) {
            std::string other_text;
            if (zip_pack_json(entry, other_text, nullptr))
                is_old = same_pack(parse_game_pack(other_text, fs::path(entry).stem().string()), fresh);
        }
        if (!is_old) continue;
        if (!listed(entry)) old.push_back(entry);
        const std::string unpacked = folder + "/" + fs::path(entry).stem().string();
        if (std::find(entries.begin(), entries.end(), unpacked) != entries.end() && is_dir(unpacked) &&
            is_file(unpacked + "/.zip-stamp") && !listed(unpacked))
            old.push_back(unpacked);
    }

    std::string replaced;
    for (const std::string& o : old) {
        if (!is_dir(o)) continue;
        const GamePack p = read_game_pack(o);
        if (p.id.empty()) continue;
        replaced = p.version.empty() ? p.name : p.version;
        break;
    }

    std::vector<std::pair<std::string, std::string>> backups;
    for (const std::string& o : old) {
        const std::string bak = with_suffix(o, ".bak");
        fs::remove_all(bak, ec);
        std::error_code rec;
        fs::rename(o, bak, rec);
        if (rec) {
            put_back(false, target, unpack_dir, backups, temp);
            return refuse("Not installed: the old pack could not be moved aside ($1).",
                          {fs::path(o).filename().string() + ": " + rec.message()});
        }
        backups.emplace_back(o, bak);
        std::fprintf(stderr, "vorlyn: pack import: the old %s aside as %s\n", o.c_str(),
                     fs::path(bak).filename().string().c_str());
    }
    {
        std::error_code rec;
        fs::rename(temp, target, rec);
        if (rec) {
            put_back(false, target, unpack_dir, backups, temp);
            return refuse("Not installed: the copy failed ($1).", {rec.message()});
        }
    }
    std::string unpack_error;
    const std::string unpacked = unpack_game_pack(target, unpack_error);
    if (unpacked.empty()) {
        put_back(true, target, unpack_dir, backups, temp);
        return refuse("Not installed: the pack could not be unpacked ($1).", {unpack_error});
    }
    const GamePack installed = read_game_pack(unpacked);
    size_t missing = 0;
    for (const GamePackFile& f : installed.files) {
        std::error_code sec;
        const auto size = fs::file_size(unpacked + "/" + f.path, sec);
        if (sec || (f.size >= 0 && static_cast<int64_t>(size) != f.size)) ++missing;
    }
    if (!installed.error.empty() || missing) {
        put_back(true, target, unpacked, backups, temp);
        return refuse("Not installed: the pack is incomplete ($1 of its $2 files missing or the wrong size).",
                      {std::to_string(missing), std::to_string(installed.files.size())});
    }

    Outcome o;
    o.ok = true;
    o.pack = installed;
    o.replaced = replaced;
    for (const auto& [old_path, bak] : backups) {
        std::error_code rec;
        fs::remove_all(bak, rec);
        if (rec || fs::exists(fs::symlink_status(bak, rec))) o.leftovers.push_back(bak);
    }
    std::fprintf(stderr, "vorlyn: pack import: installed %s in %s%s%s\n", installed.id.c_str(), unpacked.c_str(),
                 replaced.empty() ? "" : ", replaced ", replaced.c_str());
    return o;
}

PackImportResult result_of(const Outcome& o, bool in_use, const std::string& earlier_folder) {
    PackImportResult r;
    r.ok = o.ok;
    r.in_use = in_use;
    if (!o.ok) {
        std::vector<std::string> args;
        for (const std::string& a : o.args) args.push_back(tr(a));
        args.resize(4);
        r.message = tr(o.message, args);
        return r;
    }
    r.id = o.pack.id;
    r.language = o.pack.language;
    r.name = o.pack.name;
    r.version = o.pack.version;
    const std::string display = pack_language_name(r.language);
    const std::string version = r.version.empty() ? "-" : r.version;
    std::string text = o.replaced.empty()
                           ? tr("Installed the $1 pack ($2), version $3.", {display, r.language, version})
                           : tr("Installed the $1 pack ($2), version $3 (replaced $4).", {display, r.language, version, o.replaced});
    if (!earlier_folder.empty()) {
        add_sentence(text, tr("A pack in $1 is used before it.", {earlier_folder}));
    } else if (in_use) {
        add_sentence(text, tr("In use from the next screen."));
        if (ascii_lower(r.language) == "en") add_sentence(text, tr("Its fonts after a restart."));
    } else {
        add_sentence(text, tr("Choose $1 under Language to use it.", {display}));
    }
    if (!o.leftovers.empty())
        add_sentence(text, tr("The old pack is still in use: $1 can be deleted after a restart.", {o.leftovers.front()}));
    r.message = text;
    return r;
}

}  // namespace

bool pack_import_start(const std::string& path) {
    ImportState& s = import_state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.busy) return false;
        s.busy = true;
        s.done = false;
        s.outcome = Outcome{};
    }
    std::thread([path] {
        Outcome o = install(path, "");
        ImportState& st = import_state();
        std::lock_guard<std::mutex> lock(st.mutex);
        st.outcome = std::move(o);
        st.done = true;
    }).detach();
    return true;
}

bool pack_import_busy() {
    ImportState& s = import_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.busy;
}

bool pack_import_poll(PackImportResult& result) {
    Outcome o;
    {
        ImportState& s = import_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.busy || !s.done) return false;
        s.busy = false;
        s.done = false;
        o = std::move(s.outcome);
    }
    bool in_use = false;
    std::string earlier;
    if (o.ok) {
        reload_lang_packs();
        const GamePack* found = game_pack_for_language(o.pack.language);
        if (!found || found->id != o.pack.id) found = find_game_pack(o.pack.id);
        if (found && found->dir != o.pack.dir) earlier = fs::path(found->source).parent_path().string();
        for (const GamePack& p : active_game_packs())
            if (p.dir == o.pack.dir) in_use = true;
    }
    result = result_of(o, in_use, earlier);
    std::fprintf(stderr, "settings: language pack import: %s\n", result.message.c_str());
    return true;
}

PackImportResult import_language_pack(const std::string& path, const std::string& packs_folder) {
    return result_of(install(path, packs_folder), false, "");
}

std::string pack_language_name(const std::string& code) {
    const std::string l = ascii_lower(code);
    if (l == "zh-cn") return "简体中文";
    if (l == "en") return "English";
    if (l == "ja") return "日本語";
    return code;
}

}  // namespace vl
