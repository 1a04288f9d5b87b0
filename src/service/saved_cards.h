// The saved cards list: the card numbers kept on this computer, each with a short summary for the
// launcher (chip id, name, when added and last used, how last played, what its card file and the server
// last said), kept in the user folder's cards.json. A damaged file is moved aside to cards.json.bad and the
// list made anew from the card in use and the card files on disk; the file is only ever replaced whole
// (temporary file, sync, rename), so a crash during a save leaves the old list or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl {

struct SavedCard {
    std::string code;   // 20 decimal digits; the entry's identity
    std::string chip;   // at most 32 bytes when read
    std::string label;
    int64_t added = 0;      // seconds since 1970
    int64_t last_used = 0;  // 0: never
    std::string last_mode;  // "offline" or the server of an online start
    struct Offline {
        std::string driver;
        int32_t cars = -1;  // -1: no card file known
    } offline;
    struct Online {
        std::string server;  // empty: never looked up
        std::string driver;
        int32_t cars = -1;
    } online;
};

// The most characters a card's name (label) has: what renaming takes, and what reading keeps.
constexpr size_t kCardLabelChars = 32;
// A list file above this size is refused unread, as a damaged one: it holds tens of thousands of cards, and
// the launcher opens with it within a second.
constexpr uint64_t kCardListMaxBytes = 16u << 20;

struct CardList {
    std::vector<SavedCard> cards;  // file order, additions at the end
    std::string path;
    // The file at `path` is a damaged list that could not be moved aside: save never writes over it.
    bool keeps_damaged = false;

    // The first entry of that code (byte for byte), or null.
    SavedCard* find(const std::string& code);
    // The entry of the code, made at the end when missing; an entry without chip id gets `chip` (or the
    // code's own chip id). The code is not checked: callers pass valid card numbers only.
    SavedCard& add(const std::string& code, const std::string& chip);
    bool remove(const std::string& code);
    // Writes the whole list to `path`, replacing the file in one rename; false when it could not (or must
    // not: keeps_damaged, or a text larger than the reader takes, said in a "cards: " line).
    bool save() const;
};

// The user folder's "cards.json".
std::string card_list_file();
// Reads the list; a missing file gives a list made anew (and written), a damaged one is moved to
// cards.json.bad (or the first free of cards.json.bad2, ...) with one "cards: " log line and the reason in
// *error, then made anew. Never fails.
CardList card_list_load(const std::string& code, const std::string& chip, std::string* error);
// Refreshes the entry's offline driver and car count from its card file.
void card_list_read_offline(SavedCard& card);
// The file's text of a list.
std::string card_list_text(const CardList& list);

}  // namespace vl
