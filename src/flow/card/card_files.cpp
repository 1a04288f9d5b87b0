#include "flow/card/card_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "base/file_hold.h"
#include "base/file_replace.h"
#include "base/folder_copy.h"
#include "base/paths.h"
#include "flow/card/card_json.h"
#include "flow/card/menu_session.h"
#include "flow/card/card_identity.h"
#include "flow/card/ghost_files.h"
#include "net/client.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : ".";
}

std::string g_log_code;
// The card number whose move from the older single file was begun in this run and is not done.
std::string g_legacy_waits;

// The card number appears in logs only as its last four digits.
void report(std::string line, const std::string& number, std::string* message) {
    line = hide_code(line, number);
    if (message) *message = line;
    std::fprintf(stderr, "card: %s\n", line.c_str());
}

// Every '"' + from + sep becomes '"' + to + sep; the search goes on after the inserted text.
void replace_refs(std::string& text, const std::string& from, const std::string& to, const std::string& sep) {
    const std::string old_ref = "\"" + from + sep, new_ref = "\"" + to + sep;
    for (size_t pos = text.find(old_ref); pos != std::string::npos; pos = text.find(old_ref, pos + new_ref.size()))
        text.replace(pos, old_ref.size(), new_ref);
}

// Whether the file holds exactly these bytes; read only when its size says it may, and never past them.
bool holds_bytes(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    if (fs::file_size(path, ec) != bytes.size() || ec) return false;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(fopen_read(path), std::fclose);
    if (!in) return false;
    std::string kept(bytes.size() + 1, '\0');
    return std::fread(kept.data(), 1, kept.size(), in.get()) == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), kept.begin());
}

// A card file that is refused stays where it is: the card-in reports it at its own path, and nothing is
// written over it. A copy of the bytes read (never more than a card file holds) is kept beside it under the
// first free of ".damaged", ".damaged2" ...; a copy already kept with the same bytes is not made again.
void keep_aside(const std::string& path, const std::string& text) {
    std::string aside;
    for (int n = 1; n <= kAsideNames && aside.empty(); ++n) {
        const std::string kept = path + ".damaged" + (n > 1 ? std::to_string(n) : std::string());
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(kept, ec))) aside = kept;
        else if (holds_bytes(kept, text)) return;
    }
    if (!aside.empty() && replace_file(aside, text))
        std::fprintf(stderr, "card: %s is not a card; a copy is kept as %s\n", card_log_text(path).c_str(),
                     card_log_text(aside).c_str());
    else
        std::fprintf(stderr, "card: %s is not a card; no copy could be kept (it stays as it is)\n",
                     card_log_text(path).c_str());
}

// A card text the reader would refuse for its size is never written: the file keeps the card it holds.
bool larger_than_a_card(const std::string& path, const std::string& text) {
    if (text.size() <= kCardFileMaxBytes) return false;
    std::fprintf(stderr, "card: %s: the card is %zu bytes, more than a card file may hold (%zu): not written\n",
                 card_log_text(path).c_str(), text.size(), kCardFileMaxBytes);
    return true;
}

// Whether cards are kept per number in the folder: an entry there ends with ".json". A folder that cannot be
// read counts as one that does: what it holds is not known, so nothing is moved over it.
bool has_json_card(const std::string& dir) {
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    if (st.type() == fs::file_type::not_found) return false;
    if (ec) return true;
    if (!fs::is_directory(st)) return false;
    fs::directory_iterator it(dir, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") return true;
    return static_cast<bool>(ec);
}

}  // namespace

std::string card_file_default() { return home() + "/.vorlyn/card.json"; }

std::string card_dir() { return (fs::path(card_file_default()).parent_path() / "cards").string(); }

std::string card_file_for(const std::string& number) { return card_dir() + "/" + number + ".json"; }

void set_card_log_code(const std::string& code) { g_log_code = code; }

std::string card_log_text(const std::string& text) { return hide_code(text, g_log_code); }

bool card_load(const std::string& path, FlowCard& card, bool* opened, std::string* error) {
    std::string refused;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(fopen_read(path, &refused), std::fclose);
    // A folder or a FIFO in the card's place is there but is no card: opened, and refused unread.
    const bool not_file = !in && (errno == EISDIR || errno == EINVAL);
    if (opened) *opened = in || not_file;
    if (!in) {
        if (error) *error = not_file ? "the file " + refused : refused;
        return false;
    }
    const off_t size = std::fseek(in.get(), 0, SEEK_END) == 0 ? ::ftello(in.get()) : -1;
    std::rewind(in.get());
    // Refused unread and left in place, uncopied: a file of any size may stand there.
    if (size < 0 || static_cast<uint64_t>(size) > kCardFileMaxBytes) {
        if (error) *error = "the file is larger than any card (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    if (std::fread(text.data(), 1, text.size(), in.get()) != text.size()) {
        if (error) *error = "the file could not be read";
        return false;
    }
    std::string why;
    if (card_from_json(text, card, &why)) return true;
    keep_aside(path, text);
    if (error) *error = why;
    return false;
}

bool card_save(const std::string& path, const FlowCard& card) {
    const std::string text = card_to_json(card);
    if (larger_than_a_card(path, text)) return false;
    return static_cast<bool>(replace_file(path, text, MissingFolder::made));
}

bool card_hold(FlowContext& ctx, std::string* why) {
    if (!ctx.card_hold) ctx.card_hold = std::make_shared<FileHold>();
    std::string reason;
    const FileHold::Take taken = ctx.card_hold->take(ctx.card_path, &reason);
    if (why) *why = taken == FileHold::Take::held ? std::string() : card_log_text(reason);
    return taken != FileHold::Take::other;
}

void card_let_go(FlowContext& ctx) {
    if (ctx.card_hold) ctx.card_hold->release();
}

void card_write(FlowContext& ctx, const char* reason) {
    // A card the server keeps, or one without a file: no card file names the ghosts it replaced.
    if (net::enabled() || ctx.card_path.empty()) {
        drop_replaced_ghost_files(ctx);
        return;
    }
    if (!ctx.card_in) return;
    const std::string shown = card_log_text(ctx.card_path);
    // A card file that its touch could not read holds what this session never saw: nothing goes over it.
    if (ctx.card_unread) {
        std::fprintf(stderr, "flow: card %s could not be written (%s): the file was not read at its card touch\n",
                     shown.c_str(), reason);
        return;
    }
    // Another program's play would be lost under this one's card: the file is theirs until they let go.
    std::string holder;
    if (!card_hold(ctx, &holder)) {
        std::fprintf(stderr, "flow: card %s could not be written (%s): in play by another program (%s)\n",
                     shown.c_str(), reason, holder.c_str());
        return;
    }
    if (card_save(ctx.card_path, ctx.card)) {
        ctx.card_unsaved = false;
        drop_replaced_ghost_files(ctx);
        std::fprintf(stderr, "flow: card %s written (%s)\n", shown.c_str(), reason);
    } else {
        std::fprintf(stderr, "flow: card %s could not be written (%s)\n", shown.c_str(), reason);
    }
}

bool card_migrate_legacy(const std::string& number, std::string* message) {
    const std::string legacy = card_file_default();
    const std::string dir = card_dir();
    const std::string target = card_file_for(number);
    std::error_code ec;
    if (number.empty() || !fs::is_regular_file(legacy, ec) || has_json_card(dir)) return false;

    // Until the move is done the old card stays in play (card_file_in_play), and it is tried again at the
    // next start.
    g_legacy_waits = number;
    std::string text;
    if (!read_whole(legacy, text)) {
        report("could not read " + legacy + " to move it to the card number (left as it is)", number, message);
        return false;
    }
    const fs::path legacy_path(legacy);
    const std::string old_ghosts = legacy_path.stem().string() + ".ghosts";
    const std::string new_ghosts = number + ".ghosts";
    replace_refs(text, old_ghosts, new_ghosts, "/");
    replace_refs(text, old_ghosts, new_ghosts, "\\\\");
    if (larger_than_a_card(target, text)) {
        report("could not write " + target + " (card.json left as it is)", number, message);
        return false;
    }

    // The ghosts first, whole or not at all: the card that names them is written only once they are all there.
    const fs::path old_dir = legacy_path.parent_path() / old_ghosts;
    const fs::path new_dir = fs::path(dir) / new_ghosts;
    const bool had_ghosts = fs::is_directory(old_dir, ec);
    bool copied = false;
    if (had_ghosts && !fs::exists(fs::symlink_status(new_dir, ec))) {
        fs::create_directories(dir, ec);
        int code = 0;
        if (!copy_tree_whole(old_dir.string(), new_dir.string(), "card: ", &code)) {
            report("could not copy " + old_dir.string() + " to " + new_dir.string() + ": " +
                       std::generic_category().message(code) + " (card.json left as it is)",
                   number, message);
            return false;
        }
        copied = true;
    }
    if (!replace_file(target, text, MissingFolder::made)) {
        if (copied) remove_tree(new_dir.string());
        report("could not write " + target + " (card.json left as it is)", number, message);
        return false;
    }
    g_legacy_waits.clear();
    const auto when = fs::last_write_time(legacy, ec);
    if (!ec) fs::last_write_time(target, when, ec);

    // The old file is kept under a free name, never over an earlier backup.
    std::string why;
    const std::string backup = move_aside(legacy, legacy + ".bak", &why);
    const std::string old_file = backup.empty() ? "left as " + legacy_path.filename().string() + ": " + why
                                                : fs::path(backup).filename().string();
    report("moved the card " + legacy + " to the card number " + number + ": " + target + " (the old file is " +
               old_file + (had_ghosts ? ", its ghosts stay in " + old_ghosts + "/" : std::string()) + ")",
           number, message);
    return true;
}

std::string card_file_in_play(const std::string& number) {
    std::error_code ec;
    if (!number.empty() && number == g_legacy_waits && fs::is_regular_file(card_file_default(), ec) &&
        !has_json_card(card_dir()))
        return card_file_default();
    return card_file_for(number);
}

}  // namespace vl
