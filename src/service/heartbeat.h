// The heartbeat: while networking is on, a thread of its own posts a small JSON text to the community
// server's /vorlyn/heartbeat at a fixed interval (and soon after the player's state changes), saying what
// the program does and, with a card in, which card. It never blocks the frame loop and logs a failing
// server once. The program's one heartbeat is driven by heartbeat_init / heartbeat_server (presence.h),
// heartbeat_state (launcher.h) and heartbeat_stop; tests make their own Heartbeat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vl {

// A state change is reported at once, but never sooner than this after the previous beat (seconds).
constexpr int64_t kHeartbeatMinGapS = 10;
constexpr int32_t kHeartbeatIntervalS = 60;

// When the next beat is due after a state change at `now` (nanoseconds of the steady clock): the later of
// now and the last beat plus the minimum gap, unless the regular schedule comes sooner.
int64_t heartbeat_due_after_change(int64_t now, int64_t last_sent, int64_t next_due);

// The heartbeat's body: {"version":..,"platform":..,"state":..[,"access_code":..],"interval_s":..}; the
// access code only with a card in.
std::string heartbeat_body(const std::string& version, const std::string& state, bool card_in,
                           const std::string& access_code, int32_t interval_s);

class Heartbeat {
public:
    Heartbeat();
    ~Heartbeat();  // stops (detaching a thread whose request is in flight)
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // On or off for this run, and the interval in seconds (values below 1 leave it as it is).
    void init(bool enabled, int32_t interval_s);
    // Where and as whom to report (kept also while off, for the settings' view); starts the thread on the
    // first server while enabled.
    void server(const std::string& server, bool insecure, const std::string& keychip, const std::string& access_code);
    // The player's state ("launcher", "menu", "race", "idle") and whether a card is in.
    void state(const std::string& state, bool card_in);
    // Ends the thread: joins it, or detaches it while a request is in flight. Not started again.
    void stop();

    bool enabled() const;
    bool running() const;
    // Beats whose request has come back (answered or failed).
    uint64_t beats() const;
    bool insecure() const;
    int32_t interval() const;
    std::string server() const;
    std::string keychip() const;
    std::string access_code() const;

    struct Record;

private:
    std::shared_ptr<Record> record_;
};

// The program's heartbeat.
Heartbeat& heartbeat_instance();
// Shut-down, first of all.
void heartbeat_stop();
// The frame loop's report of the state (compared with the last one before anything is locked).
void heartbeat_changed(const std::string& state, bool card_in);

}  // namespace vl
