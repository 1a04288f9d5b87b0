#include "models/plate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/text.h"

namespace vl {

namespace {

std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A frame given by name or by its index in decimal; -1 when it is neither.
int frame_of(const std::string& text) {
    for (int i = 0; i < kFrameCount; ++i)
        if (text == kFrame[i]) return i;
    if (all_digits(text) && text.size() <= 2) {
        const int index = std::atoi(text.c_str());
        if (index < kFrameCount) return index;
    }
    return -1;
}

}  // namespace

bool parse_plate(const std::string& text, PlateConfig& plate) {
    if (text == "off") {
        plate.place = "ARG";
        plate.number = 0;
        plate.frame = 0;
        plate.frame_color = 0;
        plate.plate_off = true;
        return true;
    }
    const std::vector<std::string> parts = split_commas(text);
    const std::string& place = parts[0];
    const int number = parts.size() >= 2 ? saturated_atoi(parts[1]) : 0;
    int frame = 0;
    if (parts.size() >= 3) {
        frame = frame_of(parts[2]);
        if (frame < 0) return false;
    }
    const int frame_color = parts.size() >= 4 ? saturated_atoi(parts[3]) : 0;
    if (place.empty() || number < 0 || number > 9999 || frame_color < 0) return false;
    plate.place = place;
    plate.number = number;
    plate.frame = frame;
    plate.frame_color = frame_color;
    plate.plate_off = false;
    return true;
}

bool parse_window_sticker(const std::string& text, PlateConfig& plate) {
    if (text == "off") {
        plate.sticker_on = false;
        plate.sticker_text.clear();
        plate.sticker_font = 0;
        plate.team_sticker = 0;
        return true;
    }
    std::string rest = text;
    long numbers[2];
    int count = 0;
    for (int k = 0; k < 2; ++k) {
        const size_t comma = rest.rfind(',');
        if (comma == std::string::npos) break;
        const std::string tail = rest.substr(comma + 1);
        if (!all_digits(tail)) break;
        // More digits than any accepted value are simply out of range.
        numbers[count++] = tail.size() > 6 ? 1000000 : std::atol(tail.c_str());
        rest.resize(comma);
    }
    // Taken off the end, so the last number read is the first one written.
    const long font = count == 0 ? 0 : numbers[count - 1];
    const long team = count == 2 ? numbers[0] : 0;
    if (font > 4 || team > 60) return false;
    plate.sticker_on = true;
    plate.sticker_text = rest;
    plate.sticker_font = static_cast<int32_t>(font);
    plate.team_sticker = static_cast<int32_t>(team);
    return true;
}

bool Plate::load(const std::string& car, const std::string&, const PlateConfig&) {
    static bool said = false;
    if (!said) std::fprintf(stderr, "plate: number plates are not drawn yet (car %s)\n", car.c_str());
    said = true;
    loaded = false;
    return false;
}

void Plate::composite() {}

void Plate::init_pipelines() {}

}  // namespace vl
