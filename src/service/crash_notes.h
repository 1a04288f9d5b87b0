// What the crash reporter records about the run while it goes: the notes every report carries (version,
// platform, build, run kind, config, data folder, card, GPU, current race, ...), the current screen, the
// picture and race frame, the races and the settings as read at start. Everything a signal handler reads
// is kept in fixed double-buffered memory; the writers run on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"
#include "service/updater.h"  // updater_started_ok, called beside the per-picture notes

namespace vl {

// Stores or replaces one note; a new key goes after the others, a known key keeps its place.
void crash_set(const std::string& key, const std::string& value);
std::string crash_get(const std::string& key);  // empty when not set
// Once per picture: the screen now shown ("race" during a race, empty without the menu flow). Arms the
// timed crash test (VL_CRASH_TEST_AT) and keeps the run marker fresh.
void crash_note_screen(const std::string& screen);
std::string crash_screen();
// Once per picture after crash_note_screen: the picture, and the race frame and its play state (-1 and -1
// outside a race, which keeps the last race's values). Fires the timed crash test when it is due.
void crash_note_rire(int64_t picture, int64_t race_frame, int64_t play_state);
// A race starts or ends (an end without a running race does nothing).
void crash_race_begin(const std::string& name);
void crash_race_end(const std::string& reason);
// The configuration as read at start, without the input bindings; identities show their last four
// characters.
void crash_note_config(const AppConfig& config);
// The graphics device, once it exists: the note "gpu_device" and the name gpu_name() gives.
void crash_note_gpu();
const std::string& gpu_name();

}  // namespace vl
