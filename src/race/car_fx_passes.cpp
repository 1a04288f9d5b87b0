/*
 * Feeds the replay's cars, cameras and light into the effect objects held by ReplayPlayer, and
 * draws them. Lamp trails, after-images and falling leaves carry history, so they are stepped once
 * per logic frame from that frame's own data, and drawing is a separate call. For a picture
 * blended between frames, the lamp effects get a separate view built from the shown poses, which
 * leaves the stepped history to the logic frames. Switches are read on first use and then kept for
 * the rest of the run.
 */
#include "race/car_fx_passes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "models/car.h"
#include "models/course.h"
#include "race/race_frames.h"
#include "race/replay_player.h"
#include "race/wheel_fx_passes.h"

namespace vl {

namespace {

bool trails_off() {
    static const bool off = switch_is("VL_TRAILS", "off");
    return off;
}

bool image_lags_off() {
    static const bool off = switch_is("VL_IMAGE_LAGS", "off");
    return off;
}

// The trail and after-image inputs of frame i: every drawn slot with a track, posed at i (or as the
// picture shows it when `shown`).
void lamp_inputs(ReplayPlayer& rp, Car& fallback, int i, bool shown, std::vector<TailLampTrails::CarIn>& trails,
                 std::vector<TailLampImageLags::CarIn>& lags) {
    // The two lists are filled side by side, so equal indexes mean the same car.
    trails.clear();
    lags.clear();
    for (const int slot : rp.replay.cars_drawn(i, rp.replay_solo)) {
        const ReplayTrack* t = track_of(rp.replay, slot);
        // A slot without a track has no pose to look up and is left out of both lists.
        if (!t) continue;
        const Car& c = rp.car_of(slot, t, fallback);
        const ReplayFrame fr = shown ? rp.view_pose(*t, i) : t->lookup(i);
        const Mat4 pose = raised(fr.pose, 0.5f);
        trails.push_back({pose, c.config.car, c.config.aero});
        lags.push_back({pose, c.config.car, c.config.aero, fr.flag_360});
    }
}

}  // namespace

void draw_exhaust_fx(ReplayPlayer& rp, const Course& course, Car& fallback, const std::vector<int>& slots, int f,
                     const DMat4& vp, const ReplayCamera& c) {
    static const bool fire_off = switch_is("VL_AFTER_FIRE", "off");
    static const bool blow_off = switch_is("VL_ENGINE_BLOW", "off");
    const Replay& replay = rp.replay;
    // Lets the effects ask for the eye of any frame, not just the one being drawn, always with the
    // replay's current camera choice.
    const EyeAt eye_at = [&rp](int i) { return rp.replay.camera(i, rp.replay_cam).eye; };
    // The event starts depend on the scene folder alone, so they are fetched again only when that
    // folder changes.
    if (!blow_off && replay.scene_folder != rp.blow_event_key) {
        rp.blow_event_key = replay.scene_folder;
        const std::array<int32_t, 4> starts = engine_blow_event_starts(replay.scene_folder);
        for (size_t k = 0; k < 4; ++k) rp.engine_blow[k].event_start = starts[k];
    }
    for (int k = 0; k < 4; ++k) {
        const ReplayTrack* track = track_of(replay, k);
        // A car takes part only if it has a track and is among the slots drawn in this picture.
        if (!track || std::find(slots.begin(), slots.end(), k) == slots.end()) continue;
        const Car& car = rp.car_of(k, track, fallback);
        if (car.config.car.empty()) continue;
        Mat4 move;
        // move is handed on only when view_move reports true; otherwise the effects get null and
        // stay with the logic frame's pose.
        const bool moved = rp.view_move(k, f, move);
        if (!fire_off) {
            AfterFire& fire = rp.after_fire[size_t(k)];
            fire.slot = k;
            fire.load();
            fire.draw(replay, f, vp, c.view, eye_at, car.config.car, car.config.aero, car.muffler_type(), course.night,
                      moved ? &move : nullptr);
        }
        if (!blow_off) {
            // Light code for the smoke: 1 at night, 2 by day inside a shade zone, 0 by day
            // elsewhere. Night wins, so the zones are not searched then, and without zone
            // triangles a day scene stays at 0.
            int light = 0;
            if (course.night) {
                light = 1;
            } else if (rp.shade_zones.triangles > 0) {
                Vec3 at = position_of(track->at(f));
                // The lookup point is lifted by 0.3 from the car's position at logic frame f, not
                // from the blended pose.
                at.y += 0.3f;
                light = rp.shade_zones.find(at, -1) ? 2 : 0;
            }
            EngineBlow& blow = rp.engine_blow[size_t(k)];
            blow.slot = k;
            blow.load();
            const ReplayFrame shown = rp.view_pose(*track, f);
            blow.draw(replay, f, vp, c.view, eye_at, car.config.car, car.config.aero, car.muffler_type(), light,
                      moved ? &shown : nullptr);
        }
    }
}

void reset_lamp_fx(ReplayPlayer& rp, bool start_over) {
    rp.trails.load();
    rp.image_lags.load();
    // Loading happens on every call, but the history survives unless a fresh start was asked for.
    if (!start_over) return;
    rp.trails.reset();
    rp.image_lags.reset();
}

void step_lamp_fx(ReplayPlayer& rp, Car& fallback, int i, int f, bool night, bool first_person_changed) {
    static const bool trail_scan = switch_set("VL_TRAIL_SCAN");
    static const bool lag_scan = switch_set("VL_IMAGELAG_SCAN");
    // A switch into or out of first person drops the trails only; the after-images keep their
    // history.
    if (first_person_changed) rp.trails.reset();
    const ReplayCamera cam = rp.replay.camera(i, rp.replay_cam);
    std::vector<TailLampTrails::CarIn> trails;
    std::vector<TailLampImageLags::CarIn> lags;
    lamp_inputs(rp, fallback, i, false, trails, lags);
    // When several frames are caught up at once, say 98 to 100 with f = 100, the first two only
    // advance the history and 100 also builds the picture. A scan switch makes every frame build,
    // so that each can be counted.
    rp.trails.step(trails, cam.view, cam.eye, night, i == f || trail_scan, i == f);
    rp.image_lags.step(lags, cam.view, cam.eye, night, i == f || lag_scan);
    // step_list holds six entries per sprite or quad, hence the division by 6.
    if (lag_scan && !rp.image_lags.step_list.empty())
        std::fprintf(stderr, "image lag frame %d: %zu sprites\n", i, rp.image_lags.step_list.size() / 6);
    if (trail_scan) std::fprintf(stderr, "trail frame %d: %zu quads\n", i, rp.trails.step_list.size() / 6);
}

void view_lamp_fx(ReplayPlayer& rp, Car& fallback, int f, const ReplayCamera& pic, bool night, bool blended) {
    // With no blending the stepped result is the right one, so a view left from an earlier blended
    // picture must be marked stale.
    if (!blended) {
        rp.trails.view_current = false;
        rp.image_lags.view_current = false;
        return;
    }
    std::vector<TailLampTrails::CarIn> trails;
    std::vector<TailLampImageLags::CarIn> lags;
    lamp_inputs(rp, fallback, f, true, trails, lags);
    // The trails need the cars' shown poses as well as the camera; the after-images are rebuilt
    // from the camera's view matrix alone.
    rp.trails.build_view(trails, pic.view, pic.eye, night);
    rp.image_lags.build_view(pic.view);
}

void draw_lamp_fx(ReplayPlayer& rp, const DMat4& vp) {
    // The switches suppress drawing only. Stepping goes on regardless.
    if (!trails_off()) rp.trails.draw(vp);
    if (!image_lags_off()) rp.image_lags.draw(vp);
}

void draw_falling_fx(ReplayPlayer& rp, const DMat4& vp, const DMat4& view) {
    // Index 1 holds the leaves and index 0 the petals, so the petals are drawn after the leaves.
    rp.falling[1].draw(vp, view);
    rp.falling[0].draw(vp, view);
}

void ReplayPlayer::step_falling_fx(int frame, Course& course) {
    static const bool petals_on = !switch_is("VL_CHERRY_PETALS", "off");
    static const bool leaves_on = !switch_is("VL_FALLEN_LEAVES", "off");
    static const bool log = switch_set("VL_FALLING_LOG");
    const ReplayTrack& player = player_track_of(replay);
    // Without a stage there is nothing to load, and a negative first frame means that the player
    // has no usable track.
    if (replay.stage.empty() || player.first < 0) return;
    const bool on[2] = {petals_on, leaves_on};
    for (int k = 0; k < 2; ++k)
        if (on[k]) falling[size_t(k)].load(replay.stage);
    const bool tire_leaves_on = load_tire_leaves(*this);
    // History can only be carried forward in small steps. A first call, a jump back, a gap of more
    // than 120 frames or another camera starts it over.
    if (falling_frame < 0 || frame < falling_frame || frame - falling_frame > 120 || falling_cam != replay_cam) {
        for (FallingFx& fx : falling) fx.reset();
        tire_leaves.reset();
        // The restart begins up to 120 frames early so that the air is already filled when the
        // picture appears. For frame 500 of a track starting at 0 this gives 379, and the loop
        // runs 380 to 500; for frame 50 it gives -1, and the loop runs 0 to 50.
        falling_frame = std::max(frame - 120, player.first) - 1;
        falling_cam = replay_cam;
        falling_section = 0;
    }
    // Asking for the same frame again runs no step, so repeated pictures of one frame do not speed
    // the effects up.
    for (int n = falling_frame + 1; n <= frame; ++n) {
        const Vec3 eye = replay.camera(n, replay_cam).eye;
        // The previous section goes back in as the starting point, which is why frames must be
        // visited in order and why a restart sets it to 0.
        falling_section = course.clip.section_at(eye, falling_section);
        const bool has_car = has_car_at(player, n);
        // Each step reads the frame's own data: a blended picture must not move what later frames inherit.
        const Vec3 car = has_car ? drawn_position(player, n) : Vec3{};
        for (int k = 0; k < 2; ++k)
            if (on[k]) falling[size_t(k)].step(n, has_car, car, eye, falling_section, course.night);
        if (tire_leaves_on) step_tire_leaves(*this, n, eye, falling_section, course.night);
        if (log)
            std::fprintf(stderr, "falling fx: frame %d section %d car %.1f,%.1f,%.1f | %s | %s | %s\n", n,
                         falling_section, double(car.x), double(car.y), double(car.z),
                         falling[0].describe().c_str(), falling[1].describe().c_str(),
                         tire_leaves.describe().c_str());
        falling_frame = n;
    }
}

}  // namespace vl
