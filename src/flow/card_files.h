// Where the player cards live: one JSON file per card number in ~/.vorlyn/cards, and the older single
// card file ~/.vorlyn/card.json that is moved once to the file of the card number. Reading and writing
// the cards come with the rest of the menu flow.
#pragma once

#include <string>

namespace vl {

// $HOME/.vorlyn/card.json ("." for an unset or empty HOME).
std::string card_file_default();
// The folder beside it holding one file per card number.
std::string card_dir();
// card_dir() + "/" + number + ".json" (the number's form is not checked).
std::string card_file_for(const std::string& number);
// Moves the older single card file (and copies its ghost folder) to the file of `number` when no card is
// kept per number yet; the old file stays as a backup. True when moved; the one-line report goes to
// `message` (when not null) and to the log as "card: ...".
bool card_migrate_legacy(const std::string& number, std::string* message);

}  // namespace vl
