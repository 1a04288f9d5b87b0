/*
 * Converts a car level to its class and step, and reads and writes the comma-separated plate and
 * sticker texts. The text and name functions build on car_class and car_class_step, which must
 * agree on where a class begins. The parsers fall back to defaults on malformed fields and clamp
 * numbers to their range.
 */
#include "flow/card/card_strings.h"

#include <algorithm>
#include <cstdint>

#include "data/msgdb.h"

namespace vl {

namespace {

constexpr int kFirstLevel = 2, kLevelsPerClass = 9, kTopLevel = 74;

const char* const kLetters[] = {"N", "C", "B", "A", "S", "SS", "SSS", "SSSS", "SSSSS", "SSSSSS"};
// Indexed by class. The gap between 12 and 22 is filled by the step names, since step 0..8 plus 13
// gives 13..21.
const int kNameKeys[] = {2, 6, 7, 8, 9, 10, 11, 12, 22, 23};

std::string name_key(int n) { return "drive_common_9_" + std::to_string(n); }

bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only: the value, saturated so that a long field cannot overflow before it is clamped.
int64_t digits_value(const std::string& s) {
    int64_t v = 0;
    for (const char c : s) v = std::min<int64_t>(v * 10 + (c - '0'), INT32_MAX);
    return v;
}

std::string join_commas(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
    return out;
}

}  // namespace

int car_class(int level) {
    if (level < kFirstLevel) return 0;
    // Level 73 gives 71 / 9 = 7 and so class 8; level 74 gives 8 and so class 9.
    const int c = (level - kFirstLevel) / kLevelsPerClass;
    return c < 8 ? c + 1 : 9;
}

int car_class_step(int level) {
    if (level < kFirstLevel || level >= kTopLevel) return -1;
    // The step counts down as the level rises: level 10 gives 0, and level 11 starts the next
    // class at 8.
    return 8 - (level - kFirstLevel) % kLevelsPerClass;
}

std::string car_class_text(int level) {
    if (level < kFirstLevel) return "N";
    // The top class returns early because its step is -1, which would add a "0" to the letter.
    if (level >= kTopLevel) return kLetters[9];
    return kLetters[car_class(level)] + std::to_string(car_class_step(level) + 1);
}

std::string class_state_item(int slot, int level) {
    return std::to_string(slot) + ":" + std::to_string(car_class(level)) + ":" + std::to_string(car_class_step(level));
}

std::string car_class_name(int level) {
    if (level < kFirstLevel) return msgdb(name_key(kNameKeys[0]));
    if (level >= kTopLevel) return msgdb(name_key(kNameKeys[9]));
    return msgdb(name_key(kNameKeys[car_class(level)])) + msgdb(name_key(car_class_step(level) + 13));
}

int plate_number_of(const std::string& plate) {
    if (plate.empty() || plate == "off") return 0;
    const auto fields = split_commas(plate);
    if (fields.size() < 2 || !all_digits(fields[1])) return 0;
    return static_cast<int>(std::min<int64_t>(digits_value(fields[1]), 9999));
}

std::string plate_with_number(const std::string& plate, int n) {
    n = std::clamp(n, 0, 9999);
    if (plate.empty() || plate == "off") return "," + std::to_string(n);
    auto fields = split_commas(plate);
    if (fields.size() < 2) fields.resize(2);
    fields[1] = std::to_string(n);
    return join_commas(fields);
}

StickerParts sticker_parts(const std::string& text) {
    StickerParts parts;
    if (text.empty() || text == "off") return parts;
    auto fields = split_commas(text);
    std::vector<int> numbers;  // in text order
    // At least one field is kept as the text, even if it is all digits. "86,3,12" becomes text
    // "86", font 3, decoration 12, while "GO,7" has one number, which is the font and is clamped
    // to 4.
    while (fields.size() >= 2 && numbers.size() < 2 && all_digits(fields.back())) {
        numbers.insert(numbers.begin(), static_cast<int>(digits_value(fields.back())));
        fields.pop_back();
    }
    parts.text = join_commas(fields);
    if (!numbers.empty()) parts.font = std::clamp(numbers[0], 0, 4);
    if (numbers.size() > 1) parts.decoration = std::clamp(numbers[1], 0, 60);
    parts.on = !parts.text.empty();
    return parts;
}

std::string sticker_string(const StickerParts& parts) {
    if (!parts.on || parts.text.empty()) return "off";
    return parts.text + "," + std::to_string(parts.font) + "," + std::to_string(parts.decoration);
}

}  // namespace vl
