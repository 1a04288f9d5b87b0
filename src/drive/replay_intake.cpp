// What the replay keeps of each trace record: car frames, traffic, cameras, HUD and mirror records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/bytes.h"
#include "drive/config_play.h"
#include "drive/replay.h"
#include "gpu/mirror_camera.h"

namespace vl {

namespace {

Mat4 mat_at(const uint8_t* p, size_t at) {
    Mat4 m;
    std::memcpy(m.m, p + at, 64);
    return m;
}
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The logic's 216-byte effect record into the effect values (a shorter record of at least 96 bytes leaves
// what lies beyond it as it was).
void take_effect(ReplayEffect& e, const uint8_t* d, uint32_t length) {
    // The first twelve values go in unfiltered; values[0] must keep a NaN or infinity, since
    // flags[2] is taken from it below.
    for (int i = 0; i < 12; ++i) e.values[i] = f32_at(d, 4 * i);
    for (int i = 12; i < 15; ++i) e.values[i] = finite_or_zero(f32_at(d, 4 * i));
    // Value 15 comes from word 21 (byte 84), value 16 from word 20. The highest word read is 23,
    // which ends at byte 96, hence the callers' minimum length. Word 15 is left out of the floats:
    // its first byte gives flags[1].
    static const int kSwapped[8] = {21, 20, 23, 22, 17, 16, 19, 18};  // values 15..22
    for (int i = 0; i < 8; ++i) e.values[15 + i] = finite_or_zero(f32_at(d, 4 * kSwapped[i]));
    if (length > 212) {
        for (int i = 0; i < 21; ++i) e.values[23 + i] = finite_or_zero(f32_at(d, 4 * (32 + i)));
        e.flags[0] = d[212] != 0;
        e.flags[1] = d[60] != 0;
    }
    e.flags[2] = std::isfinite(e.values[0]);
}

// The recorded camera of a kind-15 record (at least 72 bytes).
ReplayCamera recorded_camera(const uint8_t* d, bool& ok) {
    ReplayCamera c;
    for (int i = 0; i < 16; ++i) c.view.m[i] = f32_at(d, 4 * i);
    const double* m = c.view.m;
    // The eye is minus the transposed rotation times the translation: with no rotation and a
    // translation of (0, 0, -10) it is (0, 0, 10).
    c.eye.x = static_cast<float>(-(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]));
    c.eye.y = static_cast<float>(-(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]));
    c.eye.z = static_cast<float>(-(m[8] * m[12] + m[9] * m[13] + m[10] * m[14]));
    const float fov = f32_at(d, 64);
    // The record holds radians: 1.0 becomes about 57.3 degrees. A NaN fails both comparisons and
    // gives 58.
    c.fov = fov > 0.1f && fov < 3.0f ? static_cast<float>(fov * 180.0 / 3.14159265358979323846) : 58.0f;
    const float near = f32_at(d, 68);
    c.near = near > 0 ? near : 5.0f;
    // A matrix with a value that is not finite would put NaN into the picture: the chase camera stands in.
    ok = std::isfinite(c.eye.x) && std::isfinite(c.eye.y) && std::isfinite(c.eye.z) && std::isfinite(c.near);
    for (double v : c.view.m) ok = ok && std::isfinite(v);
    // Nor would a view whose rotation is all zero (a logic that sends no camera): it shows nothing at all.
    double rotation = 0;
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10}) rotation += std::fabs(m[k]);
    ok = ok && rotation > 0;
    return c;
}

}  // namespace

// Tells a filled matrix from an empty one. Absolute values are summed so that 1 and -1 cannot
// cancel out to zero.
bool finite_nonzero(const Mat4& m) {
    float sum = 0;
    for (float v : m.m) {
        if (!std::isfinite(v)) return false;
        sum += std::fabs(v);
    }
    return sum > 0;
}

// Accepts a pose whose axes have unit length and are square to each other. The test is on squared
// lengths: an axis 1.001 long gives about 1.002 and fails. disp_frame and the traffic code use it
// to turn down scaled or empty matrices.
bool rigid(const Mat4& m) {
    if (!finite_nonzero(m) || std::fabs(m.m[15] - 1.0f) > 1e-4f) return false;
    auto dot = [&](int a, int b) { return m.m[a] * m.m[b] + m.m[a + 1] * m.m[b + 1] + m.m[a + 2] * m.m[b + 2]; };
    for (int c : {0, 4, 8})
        if (std::fabs(dot(c, c) - 1.0f) > 0.001f) return false;
    return std::fabs(dot(0, 4)) <= 0.001f && std::fabs(dot(0, 8)) <= 0.001f && std::fabs(dot(4, 8)) <= 0.001f;
}

// Reads a display record of at least 360 bytes. A pose that is not rigid or a speed that is not
// finite returns early, with wheels and spin at their defaults. extra[0] is the speed again, as
// both are read from byte 344.
ReplayFrame disp_frame(const uint8_t* d, bool integer_spin) {
    ReplayFrame f;
    f.pose = mat_at(d, 8);
    f.speed = f32_at(d, 344);
    for (int k = 0; k < 4; ++k) f.extra[k] = f32_at(d, 344 + 4 * k);
    if (!rigid(f.pose)) return f;
    f.has_car = std::isfinite(f.speed) ? 1 : 0;
    if (!f.has_car) return f;
    for (int k = 0; k < 4; ++k) {
        const Mat4 w = mat_at(d, 72 + 64 * k);
        // The wheel is stored relative to the car's pose; one that is all zero or not finite
        // becomes the identity.
        f.wheels[k] = finite_nonzero(w) ? relative_to(f.pose, w) : Mat4::identity();
        const float spin =
            integer_spin ? static_cast<float>(i32_at(d, 328 + 4 * k)) * 9.58738e-5f : f32_at(d, 328 + 4 * k);
        f.spin[k] = finite_or_zero(spin);
    }
    return f;
}

// The course presentation's marker in the player's display record: its pose is scaled (the marker is drawn
// small), so without the scale its place and heading stand for the player's.
static ReplayFrame marker_frame(const uint8_t* d) {
    uint8_t copy[360];
    std::memcpy(copy, d, sizeof copy);
    // Each axis is brought back to length 1, as rigid() would refuse the scaled pose: (0, 0, 0.2)
    // becomes (0, 0, 1). This is done on a copy, because the caller's record is read-only.
    for (int row = 0; row < 3; ++row) {
        float v[3];
        std::memcpy(v, copy + 8 + 16 * row, 12);
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (!(length > 0.0f)) return disp_frame(d, false);
        for (float& x : v) x /= length;
        std::memcpy(copy + 8 + 16 * row, v, 12);
    }
    return disp_frame(copy, false);
}

// Brings the per-frame tables to n entries, cutting or extending them. New entries are marked
// empty: 0 in the ok tables and flags, -1 in play_states. A table added here also belongs in
// fold_last and frame_table_bytes, or folding leaves its entry behind and the byte count comes out
// short.
void Replay::resize_frames(size_t n) {
    for (ReplayTrack& t : tracks) t.frames.resize(n);
    traffic_frames.resize(n);
    cameras.resize(n);
    camera_ok.resize(n, 0);
    play_states.resize(n, -1);
    meter.resize(n);
    meter_ok.resize(n, 0);
    race_info.resize(n);
    race_info_ok.resize(n, 0);
    for (int s = 0; s < kHudSlots; ++s) {
        hud[s].resize(n);
        hud_ok[s].resize(n, 0);
    }
    place.resize(n);
    place_ok.resize(n, 0);
    object_word.resize(n, 0.0f);
    contact.resize(n, 0);
    object_ok.resize(n, 0);
    mirror_calc.resize(n);
    mirror_rec.resize(n);
    mirror_flags.resize(n, 0);
    for (auto& e : effects) e.resize(n);
}

namespace {

// Entry `to` of a per-frame table takes entry `from`'s, which is left as a new one.
template <class Table>
void move_entry(Table& t, size_t to, size_t from, const typename Table::value_type& fresh = {}) {
    if (from >= t.size() || to >= t.size()) return;
    t[to] = std::move(t[from]);
    // Moving a number or an array of numbers just copies it, so without this reset the old entry's
    // ok mark would stay set.
    t[from] = fresh;
}

}  // namespace

// Folds the newest frame into the one before: with max_frame 7, fold_last(7) puts entry 7 in place
// of entry 6 and empties 7. Entry 6 is replaced whole, even where frame 7 received no record.
// max_frame is not changed here, and a frame other than the newest is refused.
bool Replay::fold_last(uint32_t frame) {
    if (frame < 1 || frame >= frame_count() || frame != max_frame) return false;
    const size_t to = frame - 1, from = frame;
    for (ReplayTrack& t : tracks) move_entry(t.frames, to, from);
    // The list is emptied in place, so that the next step's cars fill the storage it already has.
    traffic_frames[to].swap(traffic_frames[from]);
    traffic_frames[from].clear();
    // Makes the next traffic record count as a new frame, so that traffic_count restarts even if
    // it carries the same frame number.
    traffic_frame = 0xFFFFFFFFu;
    move_entry(cameras, to, from);
    move_entry(camera_ok, to, from);
    move_entry(play_states, to, from, int8_t(-1));
    move_entry(meter, to, from);
    move_entry(meter_ok, to, from);
    move_entry(race_info, to, from);
    move_entry(race_info_ok, to, from);
    for (int s = 0; s < kHudSlots; ++s) {
        move_entry(hud[s], to, from);
        move_entry(hud_ok[s], to, from);
    }
    move_entry(place, to, from);
    move_entry(place_ok, to, from);
    move_entry(object_word, to, from);
    move_entry(contact, to, from);
    move_entry(object_ok, to, from);
    move_entry(mirror_calc, to, from);
    move_entry(mirror_rec, to, from);
    move_entry(mirror_flags, to, from);
    for (auto& e : effects) move_entry(e, to, from);
    return true;
}

namespace {
template <class Table>
constexpr size_t entry_bytes = sizeof(typename Table::value_type);
}  // namespace

// The bytes one frame takes across the tables. Just the entries are counted: the cars a traffic
// list holds on the heap are not included.
size_t Replay::frame_table_bytes() {
    size_t n = entry_bytes<decltype(traffic_frames)> + entry_bytes<decltype(cameras)> +
               entry_bytes<decltype(camera_ok)> + entry_bytes<decltype(play_states)> + entry_bytes<decltype(meter)> +
               entry_bytes<decltype(meter_ok)> + entry_bytes<decltype(race_info)> +
               entry_bytes<decltype(race_info_ok)> + entry_bytes<decltype(place)> + entry_bytes<decltype(place_ok)> +
               entry_bytes<decltype(object_word)> + entry_bytes<decltype(contact)> + entry_bytes<decltype(object_ok)> +
               entry_bytes<decltype(mirror_calc)> + entry_bytes<decltype(mirror_rec)> +
               entry_bytes<decltype(mirror_flags)>;
    n += 4 * sizeof(ReplayFrame);  // the four tracks
    n += kHudSlots * (entry_bytes<decltype(hud)::value_type> + entry_bytes<decltype(hud_ok)::value_type>);
    n += std::tuple_size_v<decltype(effects)> * entry_bytes<decltype(effects)::value_type>;
    return n;
}

// Makes room for a frame before its record is stored. Growth at least doubles the tables, so
// records arriving frame by frame seldom reallocate: with 100 entries, frame 100 gives 200. No
// reference into the tables may be held across this call.
void Replay::grow(uint32_t frame) {
    const size_t n = tracks.empty() ? play_states.size() : tracks[0].frames.size();
    // Every table must hold the frame; a replay whose tables disagree (a scene set's tracks, say) is made
    // whole before a record is stored.
    bool whole = play_states.size() == n && cameras.size() == n && traffic_frames.size() == n &&
                 effects[0].size() == n && hud[0].size() == n && mirror_flags.size() == n;
    for (const ReplayTrack& t : tracks) whole = whole && t.frames.size() == n;
    if (frame < n && whole) return;
    const size_t want = frame < n ? n : std::max<size_t>(size_t{frame} + 1, 2 * n);
    resize_frames(std::max(want, play_states.size()));
}

// To be called after the last record. It cuts off the spare room left by grow, so 200 entries with
// max_frame 130 become 131, and then lets each track finish at its final length.
void Replay::end_records() {
    grow(max_frame);
    resize_frames(size_t{max_frame} + 1);
    for (ReplayTrack& t : tracks) t.finish();
}

// Stores one record according to its kind. Kind 1 sets values for the whole race and returns
// before the tables grow; the other kinds write into the entry of their frame, where a later
// record replaces an earlier one. Reads are guarded by the length, so a field the record does not
// reach mostly keeps its old value.
void Replay::add_record(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* data, uint32_t length) {
    if (!replay_kind_kept(kind) || frame > kReplayMaxFrame) return;
    if (length && !data) return;
    if (kind == 1) {
        auto word = [&](size_t at) { return i32_at(data, at); };
        if (length >= 4) car_type = word(0);
        if (length >= 48) gearbox = word(44);
        if (length >= 40) tune_power = word(36);
        if (length >= 44) {
            tune_handling = word(40);
            has_config = true;
        }
        if (length >= 116) mode = word(112);
        if (length >= 128) story_episode = word(124);
        if (length >= 428) ta_stage = word(424);
        // The ramp's place depends on the mode, so mode has to be read first. In mode 6 a record
        // of 440 bytes gives the word at 436; one of 436 bytes gives -1.
        const size_t ramp_at = mode == 4 ? 244 : mode == 6 ? 436 : mode == 7 ? 780 : 0;
        ramp = ramp_at && length >= ramp_at + 4 ? word(ramp_at) : -1;
        vs_stage = length >= 244 && mode == 4 ? word(240) : -1;
        if (length >= 704) word_700 = word(700);
        if (length >= 988) flagged[0] = data[840] ? word(984) : 0;
        if (length >= 1024) flagged[1] = data[888] ? word(1020) : 0;
        if (length >= 1060) flagged[2] = data[936] ? word(1056) : 0;
        return;
    }
    grow(frame);
    // Kind 3 returns before max_frame is raised, so such records alone do not lengthen the replay.
    if (kind == 3) {
        float cam[kMirrorRecordFloats];
        if (kova_mirror_camera(data, length, cam)) {
            // This record holds the object as it was after the previous frame: that frame's camera is final;
            // this frame's is provisional until the next frame's record.
            if (frame > 0) {
                std::copy_n(cam, 20, mirror_calc[frame - 1].begin());
                mirror_flags[frame - 1] = static_cast<uint8_t>((mirror_flags[frame - 1] | 1) & ~4);
            }
            // In mirror_flags, 1 means computed, 2 recorded and 4 provisional. Frame 10's record
            // leaves frame 9 with 1 and frame 10 with 5; frame 11's then turns frame 10's 5 into
            // 1. A camera that is already final is not overwritten, even if the records come out
            // of order.
            if ((mirror_flags[frame] & 5) != 1) {
                std::copy_n(cam, 20, mirror_calc[frame].begin());
                mirror_flags[frame] |= 5;
            }
        }
        if (length >= 2452) {
            for (const uint32_t f : {frame - 1, frame}) {
                // For frame 0, frame - 1 wraps to 4294967295 and would index far outside the
                // tables.
                if (f == frame - 1 && frame == 0) continue;
                object_word[f] = f32_at(data, 2448);
                contact[f] = i32_at(data, 196);
                object_ok[f] = 1;
            }
        }
        return;
    }
    max_frame = std::max(max_frame, frame);

    if (kind == 11 && length >= 32) {
        std::memcpy(meter[frame].data(), data, 32);
        meter_ok[frame] = 1;
    } else if (kind == 10 && length >= 4) {
        play_states[frame] = static_cast<int8_t>(data[0]);
    } else if (kind == 12 && length >= 36) {
        std::memcpy(race_info[frame].data(), data, 36);
        race_info_ok[frame] = 1;
    }
    if (const int slot = hud_slot_of(kind); slot >= 0 && length >= kHudSize[slot]) {
        std::memcpy(hud[slot][frame].data(), data, kHudSize[slot]);
        hud_ok[slot][frame] = 1;
    }
    if (kind == 31 && length > 71) {
        // A record of 72 bytes leaves the last two of the 20 floats as they were.
        std::memcpy(mirror_rec[frame].data(), data, std::min<uint32_t>(length, 80));
        mirror_flags[frame] |= 2;
    }
    // Kinds 22 and 28 fill different parts of place, so each has its own bit in place_ok;
    // has_records tests bit 2 for kind 28.
    if (kind == 22 && length >= 8) {
        place[frame][0] = i32_at(data, 0);
        place_ok[frame] |= 1;
    } else if (kind == 28 && length >= 8) {
        place[frame][1] = i32_at(data, 0);
        place[frame][2] = i32_at(data, 4);
        place_ok[frame] |= 2;
    }
    if (kind == 14 && length >= 96) take_effect(effects[0][frame], data, length);
    if (kind == 24 && sub >= 1 && sub <= 3 && length >= 96) take_effect(effects[sub][frame], data, length);

    if ((kind == 13 || kind == 17) && length >= 360) {
        const size_t slot = kind == 13 ? 0 : sub;
        if (slot > 3 || slot >= tracks.size()) return;
        ReplayFrame f = kind == 13 && mode == kModeMapRunner ? marker_frame(data) : disp_frame(data, false);
        if (length > 360) f.flag_360 = data[360] != 0;
        if (length > 362) f.flag_362 = data[362] != 0;
        const int32_t type = i32_at(data, 0);
        if (kind == 13) f.shown = data[4] != 0 && mode != kModeMapRunner;
        // A linked race's other cabinet (modes 4 and 8) shows as a link car, whose display carries car number 0:
        // shown, it is that cabinet's car all the same (drawn with the car the match gave).
        const bool link_car = kind == 17 && (mode == 4 || mode == 8) && type == 0;
        if (kind == 17 && ((!link_car && (type < 1 || type > 146)) || data[4] == 0)) f.has_car = 0;
        tracks[slot].frames[frame] = f;
        // A link car's type is 0, which must not overwrite the track's car_type.
        if (f.has_car && !link_car) tracks[slot].car_type = type;
    }

    if (kind == 18 && length >= 360 && sub >= 4 && sub <= 15) {
        if (frame != traffic_frame) {
            traffic_frame = frame;
            std::fill(std::begin(traffic_count), std::end(traffic_count), 0);
        }
        const int32_t type = i32_at(data, 0);
        const Mat4 pose = mat_at(data, 8);
        const float spin = f32_at(data, 328);
        const bool shown = data[4] != 0;
        // Returns before traffic_disp_index is called, so a hidden car has no effect on the slots
        // of the others.
        if (!shown) return;
        const int slot = traffic_disp_index(type, traffic_count);
        const int model = slot >= 0 && slot <= 59 ? traffic_disp_type(slot) : 0;
        const ReplaySwitches& sw = replay_switches();
        const bool byte_ok = !(sw.traffic_16b && length > 363 && data[363] == 0);
        const bool is_rigid = rigid(pose);
        const bool drawn = model != 0 && byte_ok && is_rigid;
        if (sw.traffic_log && type > 0) {
            const char* why = slot < 0 ? "hidden: no model"
                              : slot > 59 ? "hidden: no object"
                              : !is_rigid ? "hidden: matrix"
                              : !byte_ok  ? "hidden: +0x16B"
                                          : "drawn";
            const std::string folder = model ? traffic_model_of(model) : std::string();
            std::fprintf(stderr, "traffic: frame %d slot %d type %d disp %d model %s at %.1f %.1f %.1f %s\n",
                         static_cast<int>(frame), sub - 4, type, slot, folder.empty() ? "-" : folder.c_str(),
                         pose.m[12], pose.m[13], pose.m[14], why);
        }
        if (drawn)
            traffic_frames[frame].push_back(ReplayTraffic{model, pose, finite_or_zero(spin), type, sub - 4, slot});
    }

    if (kind == 15 && length > 71) {
        bool ok = false;
        // Stored even when unusable; Replay::camera checks camera_ok before taking it.
        cameras[frame] = recorded_camera(data, ok);
        camera_ok[frame] = ok;
    }
}

// Replaces a single HUD record. Unlike add_record it does not grow the tables: a frame outside
// them, null data or a short record is ignored.
void Replay::set_hud_record(int slot, int frame, const uint8_t* data, uint32_t length) {
    if (slot < 0 || slot >= kHudSlots || frame < 0 || static_cast<size_t>(frame) >= hud[slot].size() || !data ||
        length < kHudSize[slot])
        return;
    std::memcpy(hud[slot][frame].data(), data, kHudSize[slot]);
    hud_ok[slot][frame] = 1;
}

bool Replay::has_hud_records(int slot) const {
    if (slot < 0 || slot >= kHudSlots) return false;
    return std::any_of(hud_ok[slot].begin(), hud_ok[slot].end(), [](uint8_t v) { return v != 0; });
}

// Answers for the HUD kinds, 28 and 31; another kind gives false even if its records were stored.
bool Replay::has_records(int kind) const {
    if (const int slot = hud_slot_of(kind); slot >= 0) return has_hud_records(slot);
    if (kind == 28) return std::any_of(place_ok.begin(), place_ok.end(), [](uint8_t v) { return v & 2; });
    if (kind == 31) return std::any_of(mirror_flags.begin(), mirror_flags.end(), [](uint8_t v) { return v & 2; });
    return false;
}

// Compares computed mirror cameras with recorded ones and prints the first ten frames that differ,
// then a summary. Frames whose computed camera is still provisional are left out, since it may not
// match the final one.
void Replay::mirror_check() const {
    int both = 0, identical = 0, logged = 0, worst_frame = -1;
    double worst = 0;
    for (size_t f = 0; f < mirror_flags.size(); ++f) {
        if ((mirror_flags[f] & 7) != 3) continue;
        ++both;
        const auto& a = mirror_calc[f];
        const auto& b = mirror_rec[f];
        // Compared by bits, so 0.0 and -0.0 count as different although their difference is 0.
        if (std::memcmp(a.data(), b.data(), 80) == 0) {
            ++identical;
            continue;
        }
        int element = 0;
        double largest = -1;
        for (int i = 0; i < 20; ++i) {
            const double d = std::fabs(double{a[i]} - b[i]);
            // A NaN compares false with any number, so it is ranked above them by hand, and the
            // first one found stays. Starting from -1 lets element 0 count even with a difference
            // of 0.
            if (d > largest || (std::isnan(d) && !std::isnan(largest))) {
                largest = d;
                element = i;
            }
        }
        if (logged < 10) {
            std::fprintf(stderr, "mirror check: frame %zu differs, largest at element %d: %.6f computed, %.6f recorded\n",
                         f, element, a[element], b[element]);
            ++logged;
        }
        if (largest > worst || (std::isnan(largest) && !std::isnan(worst))) {
            worst = largest;
            worst_frame = static_cast<int>(f);
        }
    }
    std::fprintf(stderr, "mirror check: %d frames with both, %d bit-identical (all 0x50 bytes), largest difference %g (frame %d)\n",
                 both, identical, worst, worst_frame);
}

}  // namespace vl
