// What the crash reporter records about the run while it goes: annotations, the current screen, the
// picture and race frame. The signal handlers and the reports themselves come with the crash reporter.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// One annotation every later report carries ("run", "config", "data", "access_code", "keychip").
void crash_set(const std::string& key, const std::string& value);
std::string crash_get(const std::string& key);
// The screen now shown ("race" during a race, empty without the menu flow).
void crash_note_screen(const std::string& screen);
std::string crash_screen();
// The picture, the race frame and its play state (-1 and -1 outside a race).
void crash_note_rire(int64_t picture, int64_t frame, int64_t state);

// Marks a freshly updated program as good once it has shown enough pictures. There is no self-update yet,
// so there is never an update to mark.
void updater_started_ok();

}  // namespace vl
