/*
 * Resolves the shared session record into what a race or screen needs: the car in use, the music,
 * day or night, and the date. The car lookups fall back in a fixed order, and the music choice
 * builds on them through the selected car's setting. The resets put groups of members back to
 * their starting values and leave the rest of the session alone.
 */
#include "flow/card/menu_session.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <ctime>

#include "audio/sound_tables.h"
#include "flow/card/story_tables.h"

namespace vl {

namespace {

// The batch clock: 2026-12-01 04:24:56 UTC, so that a batch run's dates do not depend on the day it runs.
constexpr int64_t kBatchClock = 1796099096;

// The moment `frames` steps after the clock base, in local time; the batch clock in UTC.
std::tm moment(int64_t clock_base, int frames) {
    const bool batch = clock_base == 0;
    // Sixty steps make one second and the division drops the remainder, so 119 steps add 1 second.
    const std::time_t t = static_cast<std::time_t>((batch ? kBatchClock : clock_base) + frames / 60);
    std::tm tm{};
    if (batch)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    return tm;
}

bool in_range(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

}  // namespace

const FlowCar& builtin_default_car() {
    static const FlowCar car = [] {
        FlowCar c;
        c.player_car = "PLC_CP9A6_GSR";
        c.name = "Evo VI CP9A";
        return c;
    }();
    return car;
}

int episode_index(const std::string& episode) {
    // atoi stops at the first non-digit, so a trailing half letter is ignored: "081" gives 80.
    // Text without a leading number reads as 0, and -1 % 100 stays -1 in C++, hence the wrap to 99
    // below.
    const int e = (std::atoi(episode.c_str()) - 1) % 100;
    return e < 0 ? e + 100 : e;
}

void reset_new_car_block(FlowContext& ctx) {
    // The defaults come from the member initialisers of a fresh record, so they are stated only
    // there; a member added to the block must also be copied here.
    const FlowContext fresh;
    ctx.guest_car_in_use = fresh.guest_car_in_use;
    std::copy(std::begin(fresh.new_car_flags), std::end(fresh.new_car_flags), std::begin(ctx.new_car_flags));
    ctx.guest_car = fresh.guest_car;
    ctx.new_car_name = fresh.new_car_name;
    std::copy(std::begin(fresh.new_car_entry), std::end(fresh.new_car_entry), std::begin(ctx.new_car_entry));
    ctx.new_car = fresh.new_car;
    ctx.new_car_value = fresh.new_car_value;
    ctx.removed_copy_car = fresh.removed_copy_car;
}

void start_play(FlowContext& ctx) {
    ctx.guest_play = false;
    ctx.continue_race = false;
    reset_new_car_block(ctx);
}

const FlowCar* FlowContext::selected_car() const {
    if (!card_in && guest_car_in_use && !guest_car.player_car.empty()) return &guest_car;
    // This does not test card_in, so without a card a car still in the list is returned here,
    // while card_car gives null. The pointer goes into the vector and does not outlive a change of
    // its size.
    if (in_range(car_index, card.cars.size())) return &card.cars[static_cast<size_t>(car_index)];
    return &builtin_default_car();
}

const FlowCar* FlowContext::card_car() const {
    if (!card_in || !in_range(car_index, card.cars.size())) return nullptr;
    return &card.cars[static_cast<size_t>(car_index)];
}

FlowCar* FlowContext::card_car() {
    // Casting const away is sound because this overload runs only on a non-const record.
    return const_cast<FlowCar*>(static_cast<const FlowContext&>(*this).card_car());
}

int FlowContext::race_bgm_id() const {
    if (bgm_override >= 0 || mode == 2 || mode == 3) return bgm_override;
    const int type = audio::car_bgm_row(selected_car()->setting.bgm)[audio::kCarBgmType];
    return audio::story_race_bgm(episode_index(story_episode), type, 0);
}

bool FlowContext::race_time_zone() const {
    if (mode != 1) return night == 1;
    // In story mode, night is not consulted: an override of 0 forces day, 1 forces night, and a
    // negative one leaves it to the episode table.
    if (story_night_override >= 0) return story_night_override == 1;
    return story_episode_time_zone(episode_index(story_episode)) == 1;
}

void FlowContext::clear_race_result() {
    race_done = false;
    // Rank 0 means first place, so no result has to be -1.
    race_rank = -1;
    race_distance = 12;
    race_goal = race_time_up = race_retired = false;
    race_time_ms = 0;
    result_value = 0;
    lead_first = 0;
    std::fill(std::begin(leads), std::end(leads), 0.0f);
    lead_count = 0;
    std::fill(std::begin(race_sections), std::end(race_sections), 0);
    std::fill(std::begin(race_log), std::end(race_log), uint8_t{0});
    race_log_valid = false;
    zoziv_count = 0;
}

void FlowContext::date(int frames, int& year, int& month, int& day) const {
    const std::tm tm = moment(clock_base, frames);
    year = tm.tm_year + 1900;
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
}

std::string FlowContext::date_text(int frames) const {
    const std::tm tm = moment(clock_base, frames);
    char text[32];
    // In a batch run, 240 steps give "261201042500".
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", (tm.tm_year + 1900) % 100, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace vl
