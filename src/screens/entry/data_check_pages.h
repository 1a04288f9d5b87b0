// What the nine pages of the data check show: the named values and texts each page layer receives from the
// card and the selected car, and the number formats they use. The screen (screens_data_check.cpp) decides
// when each fill runs. Main thread only (the fills write layers).
#pragma once

#include <cstdint>
#include <string>

namespace vl {

class MenuLayer;
struct FlowCar;
struct FlowContext;

constexpr int kDataCheckPages = 9;
// The page movies under "DRIVE/entry/".
extern const char* const kDataCheckFiles[kDataCheckPages];

// Decimal digits with "," every three digits from the right (1234567 -> "1,234,567").
std::string grouped(uint64_t n);
// The versus grade 0..45 of the four medal counts.
int vs_grade(const int32_t medals[4]);
// The message number (key "B091_27_<n>") of an aura motif, 100 and 101 counting as 46 and 47; -1 outside.
int aura_motif_row(int motif);
// That message; "" for a motif without one.
std::string aura_motif_name(int motif);
// "20yy.mm.dd hh:mm" of a played-at text (yymmddhhmm...), four dashes when shorter than 10.
std::string played_at_text(const std::string& played_at);
// The ghost battle record's rank text value: the highest user index 1..3 whose result is 0, else 0.
int ghost_record_rank(const FlowCar& car, int record);
// The advantage text of a ghost battle user's result (four dashes for 0).
std::string advantage_text(int32_t result);
// One row (0..4) of the 5x5 stamp sheet as "mass_states00_NN" takes it.
std::string stamp_row(const FlowCar& car, int row);
// "gvb_record_states" of the car's first three ghost battle records.
std::string ghost_record_states(const FlowCar& car);

// The page's fixed labels, written when it loads (page 0 has its own, written by fill_basic).
void fill_labels(MenuLayer& page, int p);
// Page 0 on entry and at frame 13.
void fill_basic(MenuLayer& page, const FlowContext& ctx);
void fill_basic_class(MenuLayer& page, const FlowCar& car);
// Page 1: the story counters and the 20 episode icons.
void fill_story(MenuLayer& page, const FlowCar& car);
// Page 2: the versus record.
void fill_battle(MenuLayer& page, const FlowCar& car);
// Page 3 on entry and its second part at frame 2.
void fill_ghost_battles(MenuLayer& page, const FlowCar& car);
void fill_ghost_battles_icons(MenuLayer& page, const FlowCar& car);
// Page 4 at frame 2, and its stamp sheet on every arrival.
void fill_stamp_count(MenuLayer& page, const FlowCar& car);
void fill_stamp_sheet(MenuLayer& page, const FlowCar& car);
// Page 5 at frame 1, and its record states on every arrival.
void fill_ghost_record_texts(MenuLayer& page, const FlowCar& car);
void fill_ghost_record_states(MenuLayer& page, const FlowCar& car);

}  // namespace vl
