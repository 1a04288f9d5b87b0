/*
 * Builds the paths of the card files and moves an older single card file into the per-number
 * folder. The move writes the new file first, then copies the ghost folder, and renames the old
 * file last, so a failed read or write leaves the old data in place. Ghost references inside the
 * JSON text are rewritten on the way, because the ghost folder is named after the card file.
 */
#include "flow/card_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_replace.h"
#include "launcher/launch_choice.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : ".";
}

// The card number appears in logs only as its last four digits.
void report(std::string line, const std::string& number, std::string* message) {
    // The number must not be empty, since an empty text is found at every position;
    // card_migrate_legacy returns before that can happen. The search resumes behind the inserted
    // tail, so a tail that contains the number is not matched again.
    const std::string shown = id_tail(number);
    for (size_t pos = line.find(number); pos != std::string::npos; pos = line.find(number, pos + shown.size()))
        line.replace(pos, number.size(), shown);
    if (message) *message = line;
    std::fprintf(stderr, "card: %s\n", line.c_str());
}

// Every '"' + from + sep becomes '"' + to + sep; the search goes on after the inserted text.
void replace_refs(std::string& text, const std::string& from, const std::string& to, const std::string& sep) {
    // The leading quote limits the change to strings that begin with the folder name:
    // "card.ghosts/a" is rewritten, "x/card.ghosts/a" is not.
    const std::string old_ref = "\"" + from + sep, new_ref = "\"" + to + sep;
    for (size_t pos = text.find(old_ref); pos != std::string::npos; pos = text.find(old_ref, pos + new_ref.size()))
        text.replace(pos, old_ref.size(), new_ref);
}

bool has_json_card(const std::string& dir) {
    std::error_code ec;
    // A missing folder counts as holding no card, which is the normal state before the first move.
    if (!fs::is_directory(dir, ec)) return false;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") return true;
    return false;
}

}  // namespace

std::string card_file_default() { return home() + "/.vorlyn/card.json"; }

std::string card_dir() { return (fs::path(card_file_default()).parent_path() / "cards").string(); }

std::string card_file_for(const std::string& number) { return card_dir() + "/" + number + ".json"; }

bool card_migrate_legacy(const std::string& number, std::string* message) {
    const std::string legacy = card_file_default();
    const std::string dir = card_dir();
    const std::string target = card_file_for(number);
    std::error_code ec;
    // These cases return without a report and leave the message untouched. One JSON file of any
    // number is enough to stop the move.
    if (number.empty() || !fs::is_regular_file(legacy, ec) || has_json_card(dir)) return false;

    std::string text;
    {
        std::ifstream in(legacy, std::ios::binary);
        if (!in) {
            report("could not read " + legacy + " to move it to the card number (left as it is)", number, message);
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const fs::path legacy_path(legacy);
    const std::string old_ghosts = legacy_path.stem().string() + ".ghosts";
    const std::string new_ghosts = number + ".ghosts";
    replace_refs(text, old_ghosts, new_ghosts, "/");
    // The second pass covers Windows paths, whose backslash is written doubled inside JSON.
    replace_refs(text, old_ghosts, new_ghosts, "\\\\");

    fs::create_directories(dir, ec);
    if (!replace_file(target, text)) {
        report("could not write " + target + " (card.json left as it is)", number, message);
        return false;
    }
    const auto when = fs::last_write_time(legacy, ec);
    if (!ec) fs::last_write_time(target, when, ec);

    const fs::path old_dir = legacy_path.parent_path() / old_ghosts;
    const fs::path new_dir = fs::path(dir) / new_ghosts;
    const bool had_ghosts = fs::is_directory(old_dir, ec);
    if (had_ghosts && !fs::exists(new_dir, ec)) {
        fs::copy(old_dir, new_dir, fs::copy_options::recursive, ec);
        // A failed ghost copy is only logged; the card itself is already written, so the move goes
        // on.
        if (ec)
            report("could not copy " + old_dir.string() + " to " + new_dir.string() + ": " + ec.message(), number,
                   nullptr);
    }
    std::string backup = legacy + ".bak";
    // Looks for a free name so that an earlier backup is not overwritten: card.json.bak, then
    // card.json.bak2, card.json.bak3 and so on.
    for (int n = 2;; ++n) {
        std::error_code sec;
        const bool taken = fs::exists(backup, sec);
        if (sec || !taken) break;
        backup = legacy + ".bak" + std::to_string(n);
    }
    std::rename(legacy.c_str(), backup.c_str());
    report("moved the card " + legacy + " to the card number " + number + ": " + target + " (the old file is " +
               fs::path(backup).filename().string() +
               (had_ghosts ? ", its ghosts stay in " + old_ghosts + "/" : std::string()) + ")",
           number, message);
    return true;
}

}  // namespace vl
