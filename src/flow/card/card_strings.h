// A card car's class (letter grade and step from its level) and the comma-separated setting texts it keeps
// for its number plate and window sticker. Pure: shared by the screens, the card reader and the server's
// car records.
#pragma once

#include <string>
#include <vector>

#include "base/text.h"  // split_commas

namespace vl {

// Class 0..9 of a car level: 0 below level 2, then nine levels per class up to class 8, class 9 from 74 on.
int car_class(int level);
// Step 8..0 inside classes 1..8 (8 at a class's first level); -1 outside levels 2..73.
int car_class_step(int level);
// "N" below level 2, the letter alone from 74 on, else the letter followed by step + 1 (C9 at level 2).
std::string car_class_text(int level);
// The class's name from the message database followed by the step's name.
std::string car_class_name(int level);
// One item of a movie's "class_states" list: "slot:class:step" for a car of `level`.
std::string class_state_item(int slot, int level);

// The plate text's NUMBER (second field), 0..9999; 0 for "off", a missing or a non-digit field.
int plate_number_of(const std::string& plate);
// The plate text with its number replaced (clamped to 0..9999); "off" or empty becomes ",N".
std::string plate_with_number(const std::string& plate, int n);

// A window sticker text "TEXT[,FONT[,DECORATION]]" or "off".
struct StickerParts {
    bool on = false;
    std::string text;
    int font = 0;        // 0..4
    int decoration = 0;  // 0..60
};

// Splits a sticker text; trailing digit fields (at most two) are the font and decoration.
StickerParts sticker_parts(const std::string& text);
// "TEXT,FONT,DECORATION" for a sticker that is on with a text, else "off".
std::string sticker_string(const StickerParts& parts);

}  // namespace vl
