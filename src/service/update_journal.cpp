/*
 * Keeps the record of a swapped installation on disk and undoes or finishes the swap from it. A
 * load rebuilds the journal from JSON, and then either cleanup deletes the copies set aside or
 * roll_back returns them to the root. Both take paths from the file, so leftover_of checks each
 * aside path against the root before anything there is deleted or renamed. What resists deletion
 * is saved again in a confirmed journal, so a later cleanup can retry it.
 */
#include "service/update_journal.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/file_replace.h"
#include "base/paths.h"
#include "data/folders.h"
#include "service/mj.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

bool exists_at(const std::string& path) {
    std::error_code ec;
    // The status of the link itself is taken, so a dangling symbolic link still counts as
    // occupying the name.
    return fs::exists(fs::symlink_status(path, ec));
}

// Whether the path is one of the names the updater gives a copy beside the root: the root followed by
// ".vorlyn-old" or ".vorlyn-bad" and an optional number. Nothing else is ever removed for a journal.
bool leftover_of(const std::string& path, const std::string& root) {
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    std::string rest = path.substr(root.size());
    for (const char* suffix : {".vorlyn-old", ".vorlyn-bad"}) {
        const std::string s = suffix;
        if (rest.compare(0, s.size(), s) != 0) continue;
        const std::string digits = rest.substr(s.size());
        // Two digits cover the numbers free_name gives out, up to 19. With root /opt/app,
        // /opt/app.vorlyn-old3 passes, while /opt/app.vorlyn-old/x leaves "/x" and is refused.
        if (digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::string update_work_dir() { return user_dir() + "/update"; }

std::string journal_file() { return update_work_dir() + "/pending.json"; }

bool plain_name(const std::string& name) {
    // Joined to the update folder, "." would name that folder itself and ".." its parent, and
    // cleanup removes the joined path recursively.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '+' || c == '-'))
            return false;
    return true;
}

std::string journal_text(const Journal& j) {
    std::string t = "{\n  \"from\": " + mj::quote(j.from) + ",\n  \"to\": " + mj::quote(j.to) +
                    ",\n  \"root\": " + mj::quote(j.root) + ",\n  \"starts\": " + std::to_string(j.starts) +
                    ",\n  \"ok\": " + (j.ok ? "true" : "false") + ",\n  \"files\": [";
    for (size_t i = 0; i < j.files.size(); ++i)
        t += (i ? ",\n" : "\n") + std::string("    [") + mj::quote(j.files[i].target) + ", " + mj::quote(j.files[i].aside) + "]";
    return t + "]\n}\n";
}

bool save_journal(const Journal& j) {
    return static_cast<bool>(replace_file(journal_file(), journal_text(j), MissingFolder::made));
}

bool load_journal(Journal& j) {
    const std::string path = journal_file();
    if (!exists_at(path)) return false;
    std::string text;
    if (!read_whole(path, text)) return false;
    mj::Value top;
    if (!mj::parse(text, top, nullptr) || top.kind != mj::Value::Object) return false;
    // Reset only once the text has parsed, so the earlier failures leave the caller's journal
    // untouched.
    j = Journal{};
    j.from = mj::text_of(top, "from");
    j.to = mj::text_of(top, "to");
    j.root = mj::text_of(top, "root");
    if (const mj::Value* s = mj::member(top, "starts", mj::Value::Number)) {
        const double v = s->number;
        // Converting a double outside the int32_t range is undefined behaviour, so such a count is
        // read as 0.
        j.starts = v >= -2147483648.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : 0;
    }
    if (const mj::Value* ok = mj::member(top, "ok", mj::Value::Bool)) j.ok = ok->boolean;
    if (const mj::Value* files = mj::member(top, "files", mj::Value::Array))
        for (const mj::Value& item : files->items) {
            // An entry that is not a pair is dropped; a pair's element that is not a string
            // becomes an empty path.
            if (item.kind != mj::Value::Array || item.items.size() != 2) continue;
            const auto text = [](const mj::Value& v) { return v.kind == mj::Value::String ? v.text : std::string(); };
            j.files.push_back({text(item.items[0]), text(item.items[1])});
        }
    return !j.to.empty();
}

// Entries without an aside path, or with one that fails the name check, are dropped from the
// journal and their files stay. May block for about 3 seconds per stubborn copy (10 tries, 300 ms
// apart).
void cleanup(Journal& j) {
    std::vector<Moved> kept;
    for (const Moved& m : j.files) {
        if (m.aside.empty()) continue;
        if (!leftover_of(m.aside, j.root)) {
            std::fprintf(stderr, "update: %s is not a copy beside %s: left alone\n", m.aside.c_str(), j.root.c_str());
            continue;
        }
        bool gone = false;
        for (int attempt = 0; attempt < 10 && !gone; ++attempt) {
            std::error_code ec;
            fs::remove_all(m.aside, ec);
            gone = !ec && !exists_at(m.aside);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        if (!gone) kept.push_back(m);
    }
    std::error_code ec;
    // The version comes from the journal file and becomes part of a path removed recursively, so
    // it must be a single path component.
    if (plain_name(j.to)) fs::remove_all(update_work_dir() + "/" + j.to, ec);
    if (kept.empty()) {
        fs::remove(journal_file(), ec);
        std::fprintf(stderr, "update: %s runs: the old files are gone\n", j.to.c_str());
        return;
    }
    // With this set, the next start goes straight to cleanup instead of counting another trial
    // start.
    j.ok = true;
    j.files = kept;
    save_journal(j);
    std::fprintf(stderr, "update: %s runs: %zu old files could not go yet (next start)\n", j.to.c_str(), kept.size());
}

std::string roll_back(const Journal& j) {
    std::string first;
    const auto keep = [&](const std::string& e) {
        if (first.empty()) first = e;
    };
    std::vector<std::string> moved;
    // Walks backwards, so the last replacement is undone first.
    for (size_t i = j.files.size(); i-- > 0;) {
        const Moved& m = j.files[i];
        if (m.target != j.root || (!m.aside.empty() && !leftover_of(m.aside, j.root))) {
            keep("the journal's entry for " + m.target + " is not about " + j.root);
            continue;
        }
        const std::string& p = m.target;
        // The target has to be cleared first: a directory cannot be renamed onto one that still
        // has contents.
        if (exists_at(p)) {
            std::error_code ec;
            fs::remove_all(p, ec);
            // A copy that cannot be deleted may still be movable; it is renamed aside and
            // remembered for a later cleanup.
            if (ec) {
                const std::string bad = free_name(p, ".vorlyn-bad");
                std::error_code rec;
                if (!bad.empty()) fs::rename(p, bad, rec);
                if (rec)
                    keep("could not move " + p + ": " + rec.message());
                else
                    moved.push_back(bad);
            }
        }
        if (!m.aside.empty()) {
            std::error_code ec;
            fs::rename(m.aside, p, ec);
            if (ec) keep("could not put back " + p + ": " + ec.message());
        }
    }
    std::error_code ec;
    fs::remove(journal_file(), ec);
    if (!moved.empty()) {
        // The versions trade places: the restored one becomes "to", and the rejected copies are
        // listed as leftovers. The empty target is harmless, since cleanup reads only the aside
        // path.
        Journal back;
        back.from = j.to;
        back.to = j.from;
        back.root = j.root;
        back.ok = true;
        for (const std::string& path : moved) back.files.push_back({"", path});
        save_journal(back);
    }
    return first;
}

std::string free_name(const std::string& base, const std::string& suffix) {
    for (int n = 0; n < 20; ++n) {
        // The first candidate carries no number, then come 1 to 19; raising the limit past two
        // digits would break leftover_of.
        const std::string candidate = base + suffix + (n ? std::to_string(n) : "");
        if (!exists_at(candidate)) return candidate;
        std::error_code ec;
        fs::remove_all(candidate, ec);
        if (!ec && !exists_at(candidate)) return candidate;
    }
    return {};
}

}  // namespace vl
