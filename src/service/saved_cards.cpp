#include "service/saved_cards.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <unordered_set>

#include "base/file_replace.h"
#include "base/paths.h"
#include "data/folders.h"
#include "flow/card/card.h"
#include "flow/card/card_files.h"
#include "flow/card/card_identity.h"
#include "service/mj.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChipLimit = 32;

int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A JSON number truncated toward zero and held inside the type's range (a hostile file cannot make the
// conversion undefined).
template <typename T>
T whole(double v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// The text cut to its first `chars` UTF-8 characters (whole ones: a cut never splits a character).
std::string first_chars(std::string text, size_t chars) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == chars) {
            text.resize(i);
            break;
        }
    }
    return text;
}

template <typename T>
T number_of(const mj::Value& object, const char* name, T missing) {
    const mj::Value* v = mj::member(object, name, mj::Value::Number);
    return v ? whole<T>(v->number) : missing;
}

SavedCard entry_of(const mj::Value& item, const std::string& code) {
    SavedCard card;
    card.code = code;
    card.chip = mj::text_of(item, "chip");
    if (card.chip.empty() || card.chip.size() > kChipLimit) card.chip = chip_id_for(code);
    card.label = first_chars(mj::text_of(item, "label"), kCardLabelChars);
    card.last_mode = mj::text_of(item, "last_mode");
    card.added = number_of<int64_t>(item, "added", 0);
    card.last_used = number_of<int64_t>(item, "last_used", 0);
    if (const mj::Value* off = mj::member(item, "offline", mj::Value::Object)) {
        card.offline.driver = mj::text_of(*off, "driver");
        card.offline.cars = number_of<int32_t>(*off, "cars", -1);
    }
    if (const mj::Value* on = mj::member(item, "online", mj::Value::Object)) {
        card.online.server = mj::text_of(*on, "server");
        card.online.driver = mj::text_of(*on, "driver");
        card.online.cars = number_of<int32_t>(*on, "cars", -1);
    }
    return card;
}

void read_entries(const mj::Value& top, CardList& list) {
    const mj::Value* cards = mj::member(top, "cards", mj::Value::Array);
    if (!cards) return;
    // The codes already taken, so that a long list is read in one pass rather than searched at every entry.
    std::unordered_set<std::string> taken;
    taken.reserve(cards->items.size());
    list.cards.reserve(cards->items.size());
    for (const mj::Value& item : cards->items) {
        if (item.kind != mj::Value::Object) continue;
        const std::string code = mj::text_of(item, "code");
        if (!valid_access_code(code) || !taken.insert(code).second) continue;
        list.cards.push_back(entry_of(item, code));
    }
}

// Why the file at `path` cannot be read as a list; empty when it was read into `list`.
std::string read_list(const std::string& path, CardList& list) {
    const auto too_large = [](uint64_t size) {
        return "the file is larger than any card list (" + std::to_string(size) + " bytes)";
    };
    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);  // a folder or a FIFO gives an error: read_whole refuses it
    if (!ec && size > kCardListMaxBytes) return too_large(size);
    std::string text;
    if (!read_whole(path, text)) return "not a card list";
    if (text.size() > kCardListMaxBytes) return too_large(text.size());
    mj::Value top;
    std::string error;
    if (!mj::parse(text, top, &error)) return error;
    if (top.kind != mj::Value::Object) return "not a card list";
    read_entries(top, list);
    return {};
}

// The card numbers that have a card file, in ascending byte order.
std::vector<std::string> card_file_numbers() {
    std::vector<std::string> numbers;
    std::error_code ec;
    const std::string dir = card_dir();
    if (!fs::is_directory(dir, ec)) return numbers;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (name.extension() == ".json" && valid_access_code(name.stem().string())) numbers.push_back(name.stem().string());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// A new entry at the end of the list (CardList::add once it knows the code is not there).
SavedCard& append_entry(CardList& list, const std::string& code, const std::string& chip) {
    SavedCard card;
    card.code = code;
    card.chip = chip.empty() ? chip_id_for(code) : chip;
    card.added = now_seconds();
    list.cards.push_back(std::move(card));
    return list.cards.back();
}

// Makes the list from the card in use and the card files; written unless `write` is false.
void make_anew(CardList& list, const std::string& code, const std::string& chip, bool write) {
    const bool code_valid = valid_access_code(code);
    if (code_valid) list.add(code, chip);
    const std::vector<std::string> numbers = card_file_numbers();
    for (const std::string& number : numbers) {
        // The numbers are distinct file names: only the card in use can be in the list already.
        SavedCard& card = code_valid && number == code ? list.add(number, "") : append_entry(list, number, "");
        std::error_code ec;
        const auto time = fs::last_write_time(card_file_for(number), ec);
        if (ec || number == code) continue;
        const auto system = std::chrono::file_clock::to_sys(time);
        card.last_used = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
        card.last_mode = "offline";
    }
    for (SavedCard& card : list.cards) card_list_read_offline(card);
    const bool written = write && list.save();
    std::fprintf(stderr, "cards: made %s from the card in use%s and %zu card file(s)%s\n", list.path.c_str(),
                 code_valid ? (" (" + id_tail(code) + ")").c_str() : "", numbers.size(),
                 written ? "" : ": NOT written");
}

}  // namespace

SavedCard* CardList::find(const std::string& code) {
    for (SavedCard& card : cards)
        if (card.code == code) return &card;
    return nullptr;
}

SavedCard& CardList::add(const std::string& code, const std::string& chip) {
    if (SavedCard* card = find(code)) {
        if (card->chip.empty()) card->chip = chip.empty() ? chip_id_for(code) : chip;
        return *card;
    }
    return append_entry(*this, code, chip);
}

bool CardList::remove(const std::string& code) {
    const auto it = std::find_if(cards.begin(), cards.end(), [&](const SavedCard& c) { return c.code == code; });
    if (it == cards.end()) return false;
    cards.erase(it);
    return true;
}

std::string card_list_text(const CardList& list) {
    using mj::quote;
    std::ostringstream out;
    out << "{\n  \"version\": 1,\n  \"cards\": [";
    for (size_t i = 0; i < list.cards.size(); ++i) {
        const SavedCard& c = list.cards[i];
        out << (i ? ",\n" : "\n");
        out << "    {\"code\": " << quote(c.code) << ", \"chip\": " << quote(c.chip) << ", \"label\": " << quote(c.label);
        out << ",\n     \"added\": " << c.added << ", \"last_used\": " << c.last_used
            << ", \"last_mode\": " << quote(c.last_mode);
        if (c.offline.cars >= 0)
            out << ",\n     \"offline\": {\"driver\": " << quote(c.offline.driver) << ", \"cars\": " << c.offline.cars
                << "}";
        if (!c.online.server.empty())
            out << ",\n     \"online\": {\"server\": " << quote(c.online.server) << ", \"driver\": "
                << quote(c.online.driver) << ", \"cars\": " << c.online.cars << "}";
        out << "}";
    }
    out << (list.cards.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return out.str();
}

bool CardList::save() const {
    if (keeps_damaged) return false;
    const std::string text = card_list_text(*this);
    // A list the reader would refuse for its size is never written: the next start would lose it whole.
    if (text.size() > kCardListMaxBytes) {
        std::fprintf(stderr, "cards: %s: the list is %zu bytes, more than a card list may hold (%llu): not written\n",
                     path.c_str(), text.size(), static_cast<unsigned long long>(kCardListMaxBytes));
        return false;
    }
    return static_cast<bool>(replace_file(path, text, MissingFolder::made));
}

std::string card_list_file() { return user_dir() + "/cards.json"; }

CardList card_list_load(const std::string& code, const std::string& chip, std::string* error) {
    CardList list;
    list.path = card_list_file();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(list.path, ec))) {
        const std::string reason = read_list(list.path, list);
        if (reason.empty()) return list;
        list.cards.clear();
        if (error) *error = list.path + ": " + reason;
        // Kept under a name of its own, never over an earlier copy; when it cannot be moved it stays where it
        // is, and the list made anew lives in memory only, so that nothing is written over it.
        std::string why;
        const std::string kept = move_aside(list.path, list.path + ".bad", &why);
        if (kept.empty()) {
            list.keeps_damaged = true;
            std::fprintf(stderr,
                         "cards: %s: not read (%s): could not be kept aside (%s): left as it is, the list is made "
                         "anew for this run and not written\n",
                         list.path.c_str(), reason.c_str(), why.c_str());
        } else {
            std::fprintf(stderr, "cards: %s: not read (%s): kept as %s, the list is made anew\n", list.path.c_str(),
                         reason.c_str(), fs::path(kept).filename().c_str());
        }
    }
    make_anew(list, code, chip, !list.keeps_damaged);
    return list;
}

void card_list_read_offline(SavedCard& card) {
    if (!valid_access_code(card.code)) {
        card.offline.cars = -1;
        card.offline.driver.clear();
        return;
    }
    FlowCard flow_card;
    bool opened = false;
    if (!card_load(card_file_in_play(card.code), flow_card, &opened, nullptr)) {
        card.offline.cars = -1;
        if (!opened) card.offline.driver.clear();
        return;
    }
    card.offline.driver = flow_card.driver;
    card.offline.cars = static_cast<int32_t>(flow_card.cars.size());
    const FlowCar* most = nullptr;
    for (const FlowCar& car : flow_card.cars)
        if (!most || car.play_count > most->play_count) most = &car;
    if (most && !most->driver.empty()) card.offline.driver = most->driver;
}

}  // namespace vl
