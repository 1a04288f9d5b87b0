// Race saves: every live race kept as a small trace log (the header, the race's INIT record and one input
// record per step) in ~/.vorlyn/races (or $VL_RACE_SAVE_DIR), newest twenty kept. Replaying a save runs
// the logic again on the same configuration and inputs ("vorlyn --drive FILE --drive-inputs").
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "base/trace_io.h"

namespace vl {

class RaceSave {
public:
    static constexpr int kKept = 20;
    static constexpr uint32_t kFlushSteps = 60;  // once a second of race time

    RaceSave() = default;
    RaceSave(const RaceSave&) = delete;
    RaceSave& operator=(const RaceSave&) = delete;
    ~RaceSave() { finish(); }

    // The process-wide switch. VL_RACE_SAVE "on" / "off" overrides `on`; any other value leaves it.
    static void set_enabled(bool on);
    static bool enabled();

    // Closes an open save, then (with the switch on) starts a new one from the race's configuration log.
    void begin(const std::string& config_log);
    void begin(const std::string& config_log, std::time_t now);  // the local time that names the file
    // Appends one 24-byte input record; nothing when no save is open.
    void step(const uint8_t* input);
    // Closes the save and logs how many steps it holds, or that writing it failed.
    void finish();

    bool is_open() const { return out_.is_open(); }
    const std::string& path() const { return path_; }
    uint32_t steps() const { return steps_; }

    // The folder the saves go to (created by begin, not here).
    static std::string folder();
    // Whether a file name is one that begin makes ("20240131-235959_story_009_2.bin"); only such files
    // are ever pruned.
    static bool is_save_name(const std::string& name);

private:
    TraceWriter out_;
    std::string path_;
    uint32_t steps_ = 0;
};

}  // namespace vl
