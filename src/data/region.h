// The cabinet region: the Japanese prefecture or the country where the cabinet stands, shown on number
// plates, in the menus' region texts and sent with car records. Specs are "JP-01".."JP-47", a country's
// three-letter code ("OCR" for any other country) or "auto" (chosen from the system's country).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

// From VL_SYSTEM_COUNTRY (a two-letter code) or the system locale's country: "JP-13" for Japan or no
// country, the country's three-letter code, or "OCR" for a country outside the table.
std::string region_auto_spec();

// Sets the cabinet's region (case-insensitive; empty or "auto" takes region_auto_spec). Answers false and
// leaves the cabinet as it was for an invalid spec; logs the new region when it changes.
bool set_cabinet_region(std::string_view spec);

// The cabinet's region id and country code; the first use without a set_cabinet_region takes the
// automatic spec. The country is a copy, so a concurrent change is never seen half-written.
int cabinet_region_id();
std::string cabinet_country();
// The cabinet's spec as stored ("JP-13", "USA", "OCR").
std::string cabinet_spec();

// The 94 specs offered in the settings: "auto", "JP-01".."JP-47", the 45 country codes, "OCR".
const std::vector<std::string>& region_specs();

// A label for settings and menus: the prefecture's or country's name ("United States (USA)"); an unknown
// spec comes back unchanged.
std::string region_label(std::string_view spec);

// The spec of a region id and country, or empty.
std::string region_spec_of(int region_id, std::string_view country);

// The region's display text from the game's messages (negative id / empty country: the cabinet's).
std::string region_text(int region_id, std::string_view country);

// The place name printed on number plates (negative id / empty country: the cabinet's).
std::string region_plate_place(int region_id, std::string_view country);

}  // namespace vl
