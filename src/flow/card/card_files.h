// Where the player cards live: one JSON file per card number in ~/.vorlyn/cards, and the older single
// card file ~/.vorlyn/card.json that is moved once to the file of the card number; reading a card file,
// replacing it whole, and writing the session's card back after a change.
#pragma once

#include <cstddef>
#include <string>

namespace vl {

struct FlowCard;
struct FlowContext;

// Files above this size are refused unread: no card comes near it.
constexpr size_t kCardFileMaxBytes = 16u << 20;

// $HOME/.vorlyn/card.json ("." for an unset or empty HOME).
std::string card_file_default();
// The folder beside it holding one file per card number.
std::string card_dir();
// card_dir() + "/" + number + ".json" (the number's form is not checked).
std::string card_file_for(const std::string& number);
// Moves the older single card file (and copies its ghost folder) to the file of `number` when no card is
// kept per number yet; the old file stays as a backup. The ghost folder is copied whole before the card is
// written; a move that could not copy or write everything is not done: nothing is left of it, the old card
// stays in play (card_file_in_play) and the next start tries again. True when moved; the one-line report
// goes to `message` (when not null) and to the log as "card: ...".
bool card_migrate_legacy(const std::string& number, std::string* message);
// The card file a run of `number` plays: card_file_for(number), or the older single file while its move to
// that number, begun in this run, is not done.
std::string card_file_in_play(const std::string& number);

// Reads the card file into `card` (replaced wholesale; unchanged on failure). `opened` tells whether the
// file could be opened at all, `error` receives the reason of a failure. A file that opens but is not a
// card stays in place, a copy of it kept as path + ".damaged" (or the first free of ".damaged2" ...); one
// larger than any card is refused unread and left in place uncopied.
bool card_load(const std::string& path, FlowCard& card, bool* opened, std::string* error);
// Replaces the file with the card's JSON whole or not at all (temporary file, sync, rename); creates the
// folders above it (through a link, above the file it points to). A card larger than a card file may hold
// is not written (a line says so): the file keeps what it has.
bool card_save(const std::string& path, const FlowCard& card);
// Saves the session's card to its file when it is kept locally (no server, a card file, a card in); the
// reason only goes to the log. A card file that another program holds is not written.
void card_write(FlowContext& ctx, const char* reason);
// This program's hold on the session's card file while it plays it (a lock file beside the card, let go
// however the program ends). True when held; false when another program (or another session) holds it,
// `why` then naming the holder. A lock file that cannot be made does not stop the play: true, with the
// reason in `why` (empty when held).
bool card_hold(FlowContext& ctx, std::string* why);
// The play has ended: the card file is let go.
void card_let_go(FlowContext& ctx);
// The card number (access code) of this run: card log lines show it, and paths holding it, only by its last
// four characters.
void set_card_log_code(const std::string& code);
// The text as a card log line shows it.
std::string card_log_text(const std::string& text);

}  // namespace vl
