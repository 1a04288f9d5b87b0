/*
 * Runs the wheel and screen effect passes for one picture of a replay, and steps the kicked-up
 * leaves one logic frame at a time. The effect objects live in ReplayPlayer, one per car slot for
 * marks, sparks and smoke, and the passes here hand them the frame, the camera and any view
 * offset. A slot without a track is passed over. The draw passes work from picture frame f, while
 * the leaf step works from logic frame n and the recorded poses. Switches are read into function
 * statics, so a changed setting needs a restart.
 */
#include "race/wheel_fx_passes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "fx/car_effect_values.h"
#include "models/course.h"
#include "race/race_frames.h"
#include "race/replay_player.h"

namespace vl {

// The view offsets of all four slots are worked out before either pass, so the marks and the
// sparks of a car get the same one. A slot that view_move leaves alone passes a null pointer
// instead of a matrix.
void draw_marks_and_sparks(ReplayPlayer& rp, int f, const DMat4& vp, const ReplayCamera& c) {
    static const bool marks_off = switch_is("VL_TIRE_MARKS", "off");
    static const bool sparks_off = switch_is("VL_SPARKS", "off");
    // Gives the eye of the current replay camera at whatever frame is asked for, not just at f.
    const EyeAt eye_at = [&rp](int i) { return rp.replay.camera(i, rp.replay_cam).eye; };
    Mat4 move[4];
    bool moved[4] = {};
    for (int k = 0; k < 4; ++k) moved[k] = rp.view_move(k, f, move[k]);
    if (!marks_off)
        for (int k = 0; k < 4; ++k) {
            if (!track_of(rp.replay, k)) continue;
            TireMarks& m = rp.tire_marks[size_t(k)];
            m.slot = k;
            m.load();
            m.draw(rp.replay, f, vp, eye_at, moved[k] ? &move[k] : nullptr);
        }
    if (!sparks_off)
        for (int k = 0; k < 4; ++k) {
            if (!track_of(rp.replay, k)) continue;
            Sparks& s = rp.sparks[size_t(k)];
            s.slot = k;
            s.load();
            s.draw(rp.replay, f, vp, c.view, eye_at, moved[k] ? &move[k] : nullptr);
        }
}

void draw_tire_smoke(ReplayPlayer& rp, const Course& course, int f, const DMat4& vp, const ReplayCamera& c) {
    static const bool off = switch_is("VL_TIRE_SMOKE", "off");
    if (off) return;
    for (int k = 0; k < 4; ++k) {
        const ReplayTrack* track = track_of(rp.replay, k);
        if (!track) continue;
        Mat4 move;
        const bool moved = rp.view_move(k, f, move);
        // The moved pose is computed just for a moved car; otherwise the draw gets null and the
        // default frame goes unused. The pointer is to a local, valid for this loop pass only.
        const ReplayFrame shown = moved ? rp.view_pose(*track, f) : ReplayFrame{};
        TireSmoke& s = rp.tire_smoke[size_t(k)];
        s.slot = k;
        s.load();
        s.draw(rp.replay, f, vp, c.view, c.eye, course.night ? 1 : 0, moved ? &shown : nullptr);
    }
}

namespace {

// VL_LENS_FLARE_SCAN: the lens flare's zone test for every frame of the player's car up to f, with the
// frames found in a zone, their runs and their count.
void scan_lens_flare(ReplayPlayer& rp, const ReplayTrack& player, int f) {
    // A run_start of -1 means no run is open; last is the latest frame found in a zone.
    int count = 0, run_start = -1, last = -1;
    const auto end_run = [&] {
        if (run_start >= 0) std::fprintf(stderr, "lens flare scan: frames %d..%d\n", run_start, last);
        run_start = -1;
    };
    for (int i = player.first; i <= f; ++i) {
        if (!has_car_at(player, i)) continue;
        const Vec3 at = drawn_position(player, i);
        const std::string* zone = rp.lens_flare.zones.triangles > 0 ? rp.lens_flare.zones.find(at, -1) : nullptr;
        if (!zone) {
            end_run();
            continue;
        }
        std::fprintf(stderr, "lens flare scan: frame %d car %.1f,%.1f,%.1f zone %s\n", i, double(at.x), double(at.y),
                     double(at.z), zone->c_str());
        ++count;
        // Frames without a car are skipped without closing the run, so the gap is caught here.
        // With hits at 11 and 12, no car at 13 and a hit at 14, 14 differs from 12 + 1: run 11..12
        // is printed and a new one starts at 14.
        if (run_start < 0 || i != last + 1) {
            end_run();
            run_start = i;
        }
        last = i;
    }
    // Prints the run that is still open when the scan reaches f.
    end_run();
    std::fprintf(stderr, "lens flare scan: %d frames on an EF_Lens zone\n", count);
}

}  // namespace

void draw_screen_fx(ReplayPlayer& rp, const Course& course, int f, const DMat4& vp, const DMat4& proj,
                    const ReplayCamera& c) {
    static const bool zoziv_off = switch_is("VL_ZOZIV_FLASH", "off");
    static const bool zoziv_log = switch_set("VL_ZOZIV_LOG");
    static const bool flare_off = switch_is("VL_LENS_FLARE", "off");
    static const bool flare_log = switch_set("VL_LENS_FLARE_LOG");
    static const bool flare_scan = switch_set("VL_LENS_FLARE_SCAN");
    const ReplayTrack& player = player_track_of(rp.replay);
    if (!zoziv_off && rp.zoziv_course >= 0) {
        rp.zoziv_unlocked(f, 0);
        float flash = 0;
        const std::vector<float>& list = rp.zoziv_flashes;
        // The list is indexed from the player's first frame, and the walk back takes the latest
        // entry that is not negative. With first 100, f 102 and entries 0.5, -1, -1, the index is
        // 2 and the flash is 0.5. An empty list or an f before the first frame gives a negative
        // index, so the flash stays 0.
        const long index = std::min(long(list.size()) - 1, long(f) - long(player.first));
        for (long i = index; i >= 0; --i)
            if (list[size_t(i)] >= 0) {
                flash = list[size_t(i)];
                break;
            }
        rp.zoziv_flash.load();
        rp.zoziv_flash.draw(flash, zoziv_stage_area(rp.replay.stage), course.night, vp, c.view, c.eye, c.near);
        if (zoziv_log && rp.zoziv_flash.drawn) std::fprintf(stderr, "zoziv: frame %d flash %.3f\n", f, double(flash));
    }
    if (!flare_off && !rp.replay.stage.empty()) {
        rp.lens_flare.load(rp.replay.stage);
        const int section = course.clip.current;
        // The car check comes first so that no pose is asked for at a frame without a car. The
        // update below still runs then, with in_zone false.
        const bool in_zone = has_car_at(player, f) &&
                             rp.lens_flare.zone_on(position_of(raised(rp.view_pose(player, f).pose, 0.5f)), section);
        rp.lens_flare.update(in_zone, 1.0f, c.view, proj, c.eye, rp.first_person_at(f));
        if (flare_log)
            std::fprintf(stderr, "frame %d section %d zone %d %s\n", f, section, in_zone ? 1 : 0,
                         rp.lens_flare.describe().c_str());
        // Rescans from the player's first frame at every picture, so the cost grows with f.
        if (flare_scan) scan_lens_flare(rp, player, f);
        rp.lens_flare.draw(vp);
    }
}

// True says that the switch is on, not that the stage has leaves; step_tire_leaves tests active
// for itself.
bool load_tire_leaves(ReplayPlayer& rp) {
    static const bool off = switch_is("VL_TIRE_LEAVES", "off");
    if (off) return false;
    rp.tire_leaves.load(rp.replay.stage);
    return true;
}

void step_tire_leaves(ReplayPlayer& rp, int n, const Vec3& eye, int section, bool night) {
    if (!rp.tire_leaves.active) return;
    std::vector<TireLeaves::CarIn> cars;
    // The player's car goes in first and the rest follow in slot order: with player 2 the order is
    // 2, 0, 1, 3.
    std::vector<int> order{rp.replay.player};
    for (int k = 0; k < 4; ++k)
        if (k != rp.replay.player) order.push_back(k);
    for (const int k : order) {
        const ReplayTrack* t = track_of(rp.replay, k);
        if (!t || !has_car_at(*t, n)) continue;
        TireLeaves::CarIn in;
        in.slot = k;
        in.main = k == rp.replay.player;
        const ReplayFrame& fr = t->lookup(n);  // the frame's own pose, never the blended picture's
        in.position = position_of(raised(fr.pose, 0.5f));
        const ReplayEffect* e = effect_frame(rp.replay, k, n);
        in.has_effect = e && effect_present(*e) ? 1 : 0;
        // The velocity is copied from whatever effect frame exists, even when has_effect is 0.
        if (e) in.velocity = effect_velocity(*e);
        // The wheel matrix is put through the car's pose first and raised afterwards.
        for (int w = 0; w < 4; ++w) in.wheels[w] = raised(mat_mul(fr.pose, fr.wheels[w]), 0.5f);
        cars.push_back(in);
    }
    rp.tire_leaves.step(n, cars, eye, section, rp.first_person_at(n), night);
}

}  // namespace vl
