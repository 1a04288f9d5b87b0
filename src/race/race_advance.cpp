// Turning time into race frames: live steps through the logic client, or a replay's position.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drive/kova_client.h"
#include "input/pad_map.h"
#include "overlay/profiler.h"
#include "platform/window.h"
#include "race/race_frames.h"
#include "race/replay_player.h"

namespace vl {

namespace {

// Length of one logic step in seconds. scene_time, held_time and past_end count in these steps,
// not in seconds.
constexpr double kStep = 1.0 / 60.0;
// A trace-log replay holds its last frame this long before it plays again.
constexpr int kEndHold = 1200;

// Gives -1 without a player track, a value that callers here store as the scene position.
int track_first(const Replay& r) {
    const ReplayTrack* t = player_track_or_null(r);
    return t ? t->first : -1;
}

int track_last(const Replay& r) {
    const ReplayTrack* t = player_track_or_null(r);
    return t ? t->last : -1;
}

}  // namespace

int ReplayPlayer::last_frame() const { return replay.end_frame(); }

void ReplayPlayer::advance(double seconds) {
    // A live drive runs whole steps only; the time left over waits in rire_clock for the next
    // call.
    if (rire) {
        rire_clock += seconds;
        if (rire_clock < kStep) {
            // Even without a step due, the pad is polled and a restart served, so short pictures
            // do not lose button presses.
            rire_frames(0);
            return;
        }
        int count = 0;
        while (count < 3 && rire_clock >= kStep) {
            rire_clock -= kStep;
            ++count;
        }
        // Three steps did not catch up, so a fourth is run and the rest of the backlog is dropped;
        // otherwise a slow machine would fall further behind with each call. A call of 0.1 s is
        // worth six steps but runs four, while 0.04 s runs two and keeps about 0.007 s.
        if (count == 3 && rire_clock >= kStep) {
            count = 4;
            rire_clock = 0;
        }
        rire_frames(count);
        return;
    }

    if (!paused) {
        if (!frame_limit) {
            scene_time += seconds * 60.0;
        } else {
            // Time is fed in pieces of at most one frame, 2.5 frames as 1, 1 and 0.5, because the
            // limit may change from one frame to the next.
            for (double remaining = seconds * 60.0; remaining > 0; remaining -= 1.0) {
                const double piece = std::min(remaining, 1.0);
                // The number asked for counts held and past-end frames too, so it keeps rising
                // while the scene stands still. At scene_time 100 with nothing held it is 101: an
                // answer of 100 or less adds the piece to held_time, a higher one moves the scene.
                const int asked = static_cast<int>(scene_time + held_time) + past_end + 1;
                if (frame_limit(asked) <= static_cast<int>(scene_time))
                    held_time += piece;
                else
                    scene_time += piece;
            }
            // Reports the position finally reached; the answer is not needed here.
            frame_limit(static_cast<int>(scene_time + held_time) + past_end);
        }
    }

    const int end = last_frame();
    const bool scene_set = replay.from_scene == 1;
    // The margin of 0.999 lets the last frame be shown for almost its full length before the time
    // counts as past the end.
    if (scene_time > end + 0.999) {
        if (past_end < kEndHold || scene_set) {
            // The surplus is gathered with its fraction, since truncating each call's share would
            // lose time at high picture rates. With end = 500 and scene_time 501, one frame is
            // added and the scene goes back to 500.
            past_end_ees += scene_time - end;
            past_end = static_cast<int>(past_end_ees);
            if (!scene_set) past_end = std::min(past_end, kEndHold);
            scene_time = end;
        } else {
            // Only a trace-log replay whose hold is used up gets here; a scene stays on its last
            // frame and goes on counting.
            scene_time = track_first(replay);
            past_end = 0;
            past_end_ees = 0;
            held_time = 0;
        }
    }
    const int first = track_first(replay);
    if (scene_time < first) scene_time = first;
}

void ReplayPlayer::advance_frames(int frames) {
    // A live drive runs exactly this many steps, bypassing rire_clock and its limit of four.
    if (rire)
        rire_frames(frames);
    else
        advance(frames / 60.0);
}

void ReplayPlayer::rire_frames(int steps) {
    // Served before the pad and the steps so that they act on the new drive. The request is
    // cleared first, so a failed restart is not repeated on every call.
    if (restart_asked) {
        restart_asked = false;
        restart_drive();
    }
    // One poll serves all steps of this call; it is skipped while held or when the inputs come
    // from a recording.
    if (!hold && !replay_inputs) poll_pad();
    const bool profiling = prof::on();
    const double lap_start = profiling ? now_seconds() : 0;

    bool ran = steps >= 1;
    for (int i = 0; i < steps; ++i) {
        if (frame_limit) {
            const int asked = static_cast<int>(scene_time + held_time) + past_end + 1;
            // A held step still uses up its turn in the loop, so the wait is not made up with
            // extra steps later in this call.
            if (frame_limit(asked) <= static_cast<int>(scene_time)) {
                held_time += 1;
                continue;
            }
        }
        if (!client || !client->running()) {
            // With the client already stopped at the first step nothing was run, and the log line
            // below is skipped.
            if (i == 0) ran = false;
            break;
        }
        if (link_wait_holds()) {
            held_time += 1;
            continue;
        }
        rire_step(next_input());
        scene_time = track_last(replay);
    }
    if (profiling) prof::add("sim/steps", (now_seconds() - lap_start) * 1000.0);

    // The scene sits on the newest recorded frame, also after a call without steps.
    scene_time = track_last(replay);
    if (frame_limit) frame_limit(static_cast<int>(scene_time + held_time) + past_end);

    ++live_calls;
    const double now = now_seconds();
    // 0 stands for not started, so the limit of drive_seconds runs from the first live call.
    if (drive_started_at == 0) drive_started_at = now;
    if (drive_seconds > 0 && now - drive_started_at >= drive_seconds) window::request_quit();

    if (!ran) return;
    drive_log_line(track_last(replay));
}

void ReplayPlayer::drive_log_line(int frame) {
    // Whole-number division lets one line through per 60 frames: 119 and 120 fall into different
    // groups, 120 and 179 into the same.
    if (frame / 60 == drive_log_frame / 60) return;
    const double now = now_seconds();
    double fps = 0, steps_per_second = 0;
    // The first line has no earlier one to measure from and shows both rates as 0.
    if (live_logged_at > 0 && now > live_logged_at) {
        fps = live_calls / (now - live_logged_at);
        steps_per_second = (frame - drive_log_frame) / (now - live_logged_at);
    }
    live_calls = 0;
    drive_log_frame = frame;
    live_logged_at = now;

    const ReplayTrack* player = player_track_or_null(replay);
    const float speed = player ? player->lookup(frame).speed / 0.926f : 0.0f;
    const bool ended = !client || !client->running();
    std::fprintf(stderr, "drive: frame %d, %.0f km/h, gear %d, state %d, %.1f fps, %.1f steps/s%s%s\n", frame,
                 static_cast<double>(speed), lever, replay.play_state(frame), fps, steps_per_second,
                 audio.status().c_str(), ended ? " (ended, R = new race)" : "");
}

void ReplayPlayer::advance_scene(float frames) {
    const bool scene_set = replay.from_scene == 1;
    // Position including the time spent past the end, taken before anything moves. Scenes use the
    // fractional count.
    const double before = scene_time + (scene_set ? past_end_ees : past_end);
    if (!paused && !rire) {
        if (!scene_set) {
            scene_time = static_cast<float>(scene_time) + frames;
        } else {
            const int end = last_frame();
            if (scene_time >= end)
                past_end_ees = static_cast<float>(past_end_ees) + frames;
            else
                scene_time = static_cast<float>(scene_time) + frames;
            // The part beyond the end moves into past_end_ees. From 299.5 with end = 300, a step
            // of 1 leaves the scene at 300 and 0.5 past the end; the next step makes it 1.5 and
            // past_end 1.
            if (scene_time > end) {
                past_end_ees += scene_time - end;
                scene_time = end;
            }
            past_end = static_cast<int>(past_end_ees);
        }
    }
    prev_scene_time = before;
    next_scene_time = scene_time;
    // Once a scene is a whole frame past its end, both times are set to -1 in place of a real
    // pair.
    if (scene_set && past_end >= 1) prev_scene_time = next_scene_time = -1;
}

bool ReplayPlayer::restart_drive() {
    // Copied because start_rire works on the same object that holds the name.
    const std::string stage = replay.stage;
    if (!start_client()) return false;
    if (!replay.start_rire(stage, night)) return false;
    scene_time = track_last(replay);
    held_time = 0;
    return true;
}

void ReplayPlayer::poll_pad() {
    pad_poll(pad);
    if (pad.connected && !pad_announced) {
        pad_announced = true;
        std::fprintf(stderr,
                     "drive: controller %s%s (stick / wheel steer, right / left trigger or pedals, shoulder buttons or "
                     "B/X gear up / down, Y camera, menu restart)\n",
                     pad.name.c_str(), pad.wheel ? " (racing wheel)" : "");
    }
    const std::array<uint8_t, 4> now{pad.shift_up, pad.shift_down, pad.camera, pad.restart};
    // True only on the poll where a button goes down, so holding it shifts one gear and not one
    // per poll.
    auto pressed = [&](size_t i) { return now[i] && !pad_prev[i]; };
    // Clamping before the step keeps lever within -1 to 6: from 6 it gives 5 + 1 = 6, and below
    // from -1 it gives 0 - 1 = -1.
    if (pressed(0)) lever = std::min(lever, 5) + 1;
    if (pressed(1)) lever = std::max(lever, 0) - 1;
    if (pressed(2)) {
        if (dev_controls)
            replay_cam = (replay_cam + 1) % 3;
        else
            view_request = true;
    }
    if (pressed(3) && dev_controls) restart_drive();

    if (pad.connected && pad.gear != -2 && pad.gear != pad_last_gear) {
        const bool clutch_bound = pad.clutch_gate;
        // With the clutch gate on, a new gear counts only while the clutch is pressed past half.
        // Until then pad_last_gear stays as it was, so the change is tried again on later polls.
        if (!clutch_bound || pad.clutch > 0.5f) {
            // While pad_last_gear is still -3, a negative gear is noted without moving the lever.
            if (pad.gear >= 0 || pad_last_gear != -3) lever = pad.gear;
            pad_last_gear = pad.gear;
        }
    }
    // Stored last, because the press tests above compare against the previous poll.
    pad_prev = now;
}

}  // namespace vl
