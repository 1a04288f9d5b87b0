/*
 * Works out how loud a sound is on each of six speakers, from an angle or from positions in space.
 * Nu3dSpeakers holds one speaker layout and pans an angle between neighbouring speakers; its setup
 * has to run before pan. Nu3d owns a stereo and a six-speaker layout and a table of distance
 * curves per source type. Its param turns a listener and a source into volume, gains, filters and
 * Doppler ratio, and needs a successful load, while the voice and stream functions need only the
 * layouts. The arcade functions fold six gains into four outputs.
 */
#include "audio/panning.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/bytes.h"
#include "data/files.h"

namespace vl::audio {

namespace {

constexpr float kHalfPi = 1.57079632679f;
constexpr float kRoot2 = 0.70710677f;
// The rears share the fronts' angles here, which is what makes pan fold them into the fronts.
constexpr int kStereoAngles[6] = {-30, 30, 0, 0, -30, 30};
constexpr int kSixAngles[6] = {-30, 30, 0, 0, -110, 110};

// sin(x pi / 2) with x clamped to 0..1 (NaN counts as 0).
float sin_clamp(float x) {
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    return std::sin(x * kHalfPi);
}

// sqrt(1 - x^2) for x in 0..1, exactly 0 and 1 at the ends.
float complement(float x) {
    if (x >= 1) return 0;
    if (x <= 0) return 1;
    return std::sqrt(1 - x * x);
}

float db_of(float g) { return g > 0 ? 20.0f * std::log10(g) : -std::numeric_limits<float>::infinity(); }

// The rear speaker's power added into the front speaker of the same angle.
void fold_rear(float& front, float& rear) {
    float r = rear > 0 ? db_of(rear) - 3.0f : -93.0f;
    float f = db_of(front);
    r = std::max(r, -90.0f);
    f = std::max(f, -90.0f);
    float sum;
    if (r <= -90.0f)
        sum = f;
    else if (f <= -90.0f)
        sum = r;
    else
        sum = 10.0f * std::log10(std::pow(10.0f, f / 10.0f) + std::pow(10.0f, r / 10.0f));
    front = sum <= -90.0f ? 0.0f : std::pow(10.0f, sum / 20.0f);
    rear = 0;
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const float a[3]) { return std::sqrt(dot(a, a)); }
bool finite3(const float a[3]) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

}  // namespace

float wrap360(float x) {
    if (!std::isfinite(x)) return 0;
    // Brings huge values down first so that the conversion to an integer below stays in range.
    if (std::fabs(x) >= 1e9f) x = std::fmod(x, 360.0f);
    const auto q = static_cast<long long>(std::trunc(x)) / 360;
    // The quotient truncates toward zero, so -30 leaves -30 and becomes 330, while 750 leaves 30.
    float r = x - 360.0f * static_cast<float>(q);
    if (r < 0) r += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which has to count as 0 to
    // keep the result below 360.
    return r >= 360.0f ? 0.0f : r;
}

Nu3dSpeakers::Nu3dSpeakers() {}

// Keeps the angles as given, for the equality tests in pan, and wrapped, for the arithmetic. The
// four segments run clockwise from the left front. The built-in six-speaker angles give widths of
// 60, 80, 140 and 80 degrees, 360 in all, with middles at 0, 70, 180 and 290.
void Nu3dSpeakers::setup(const int angles[6]) {
    for (int i = 0; i < 6; ++i) {
        set_[i] = angles[i];
        a_[i] = wrap360(static_cast<float>(angles[i]));
    }
    width_[0] = wrap360(a_[1] - a_[0]);
    width_[1] = wrap360(a_[5] - a_[1]);
    width_[2] = wrap360(a_[4] - a_[5]);
    width_[3] = wrap360(a_[0] - a_[4]);
    mid_[0] = wrap360(a_[0] + width_[0] / 2);
    mid_[1] = wrap360(a_[1] + width_[1] / 2);
    mid_[2] = wrap360(a_[5] + width_[2] / 2);
    mid_[3] = wrap360(a_[4] + width_[3] / 2);
}

namespace {

// Segment ends: front 0 -> 1, right 1 -> 5, rear 5 -> 4, left 4 -> 0.
constexpr int kFrom[4] = {0, 1, 5, 4};
constexpr int kTo[4] = {1, 5, 4, 0};

}  // namespace

// Linear share of one speaker for an angle inside a segment: 1 at the speaker itself, 0 at the
// other end. In the right segment from 30 to 110, an angle of 50 gives speaker 1 (80 - 20) / 80 =
// 0.75 and speaker 5 0.25. An empty segment, or a speaker that does not end it, gives 0.
float Nu3dSpeakers::pair(int segment, int speaker, float angle) const {
    if (segment < 0 || segment > 3) return 0;
    const float s = a_[kFrom[segment]], t = a_[kTo[segment]];
    const float w = wrap360(t - s);
    if (w == 0) return 0;
    if (speaker == kFrom[segment]) return (w - wrap360(angle - s)) / w;
    if (speaker == kTo[segment]) return (w - wrap360(t - angle)) / w;
    return 0;
}

// Picks the segment holding the angle, draws the angle toward its middle as focus falls, and
// splits the level between the segment's two speakers and their mirror images. The gains go to g,
// and the return value is the level of the near pair, 1 at full focus. An angle that is not finite
// counts as 0.
float Nu3dSpeakers::pan(float angle, float focus, float center, float g[6]) const {
    for (int i = 0; i < 6; ++i) g[i] = 0;
    if (set_[0] == 0 && set_[1] == 0) {
        g[0] = g[1] = kRoot2;
        return kRoot2;
    }
    if (!std::isfinite(focus)) focus = 0;
    const float a = wrap360(angle);
    float am = a;
    // A negative focus mirrors the angle front to back: 30 becomes 150 and 330 becomes 210.
    if (focus < 0) am = a > 180 ? 540 - a : 180 - a;
    const float f = std::fabs(focus);
    const float s = wrap360(am);

    int seg;
    // The front segment spans 0 degrees, so it is tested from both ends. In the stereo layout the
    // side segments are empty, and the strict comparisons leave only front and rear to choose
    // from.
    if (s <= a_[1])
        seg = 0;
    else if (s < a_[5])
        seg = 1;
    else if (s >= a_[0])
        seg = 0;
    else if (s > a_[4])
        seg = 3;
    else
        seg = 2;

    float m = mid_[seg];
    if (m < 180 && am > 180) m += 360;
    // The signed shortest way to the segment's middle. In the six-speaker layout an angle of 30
    // with focus 0.5 has d = -30 and lands on 15; focus 1 keeps the angle and focus 0 goes to the
    // middle.
    float d = wrap360(m - am);
    if (d > 180) d -= 360;
    const float p = wrap360(am + (1 - f) * d);

    // Near and far squares sum to 1, so focus moves power between the pairs without changing the
    // total. Focus 1 gives 1 and 0, focus 0 gives 0.7071 to both.
    const float near = sin_clamp(0.5f + 0.5f * f);
    const float far = complement(near);
    const float start = a_[kFrom[seg]], end = a_[kTo[seg]];
    const float w = wrap360(end - start);
    float ws = 0, wt = 0;
    if (w != 0) {
        // The two linear shares add up to 1, so their sines keep constant power across the
        // segment. Halfway between the speakers both are 0.7071.
        ws = sin_clamp((w - wrap360(p - start)) / w);
        wt = sin_clamp((w - wrap360(end - p)) / w);
    }
    switch (seg) {
        case 0:  // front, mirrored onto the rears
            g[0] = near * ws, g[1] = near * wt, g[4] = far * ws, g[5] = far * wt;
            break;
        case 1:  // right, mirrored onto the left
            g[1] = near * ws, g[5] = near * wt, g[0] = far * ws, g[4] = far * wt;
            break;
        case 2:  // rear (5 to 4), mirrored onto the fronts
            g[5] = near * ws, g[4] = near * wt, g[0] = far * wt, g[1] = far * ws;
            break;
        default:  // left (4 to 0), mirrored onto the right
            g[4] = near * ws, g[0] = near * wt, g[5] = far * ws, g[1] = far * wt;
            break;
    }

    // A rear speaker at the same angle as its front has no place of its own, so its power goes to
    // the front. The left side's test also decides that such a layout gets no centre share.
    const bool fold_left = set_[4] == set_[0];
    if (fold_left) fold_rear(g[0], g[4]);
    if (set_[5] == set_[1]) fold_rear(g[1], g[5]);

    // Squares of c and k sum to 1: k scales what the fronts already have, while c is panned
    // between the centre and the nearer front. With center 1, angle 0 puts everything on the
    // centre, and 15 of 30 degrees gives centre and right 0.7071 each.
    if (center > 0 && seg == 0 && !fold_left) {
        const float c = sin_clamp(center);
        const float k = complement(c);
        float left = 0, right = 0, mid = 0;
        if (a <= a_[1]) {
            right = c * sin_clamp(a / a_[1]);
            mid = c * sin_clamp((a_[1] - a) / a_[1]);
        } else {
            left = c * sin_clamp((360 - a) / (360 - a_[0]));
            mid = c * sin_clamp((a - a_[0]) / (360 - a_[0]));
        }
        g[0] = std::sqrt(k * g[0] * k * g[0] + left * left);
        g[1] = std::sqrt(k * g[1] * k * g[1] + right * right);
        g[2] = std::max(mid, 0.0f);
    }
    // The comparison is written so that NaN is cleared along with negative values.
    for (int i = 0; i < 6; ++i)
        if (!(g[i] > 0)) g[i] = 0;
    g[3] = 0;
    return near;
}

// The built-in angles let the voice and stream functions work before any file is loaded.
Nu3d::Nu3d() {
    stereo_layout.setup(kStereoAngles);
    six_layout.setup(kSixAngles);
}

// Starts from the built-in angles, so an unusable file leaves those in place. Layout entries are
// 32 bytes apart, of which six angles take 24: entry 1 is the stereo layout and entry 4 the
// six-speaker one. True means the six-speaker entry was read; the stereo one may have been
// replaced even on false.
bool Nu3d::load_speakers(const std::string& config_path) {
    stereo_layout.setup(kStereoAngles);
    six_layout.setup(kSixAngles);
    if (config_path.empty()) return false;
    const std::vector<uint8_t> b = read_file(config_path);
    if (b.size() < 72 || u32_at(b, 0) != 0x6373756e) return false;
    const auto layouts = static_cast<int32_t>(u32_at(b, 48));
    const uint64_t table = u32_at(b, 52);
    auto layout = [&](uint64_t at, Nu3dSpeakers& out) {
        int angles[6];
        for (int i = 0; i < 6; ++i) angles[i] = static_cast<int32_t>(u32_at(b, at + 4 * i));
        out.setup(angles);
    };
    if (layouts > 1 && table + 64 <= b.size()) layout(table + 32, stereo_layout);
    if (layouts >= 5 && table + 160 <= b.size()) {
        layout(table + 128, six_layout);
        return true;
    }
    return false;
}

bool Nu3d::load(const std::string& config_3d_path, const std::string& config_path) {
    // Cleared first, so a failed load also disables a table loaded earlier: volume and param test
    // this flag.
    loaded = false;
    const std::vector<uint8_t> b = read_file(config_3d_path);
    if (b.size() < 32 || b[4] != 1 || b[5] != 2 || b[6] != 3) return false;
    const uint32_t count = u32_at(b, 8);
    const uint64_t stride = u32_at(b, 12);
    // The limits on count and stride come before the size test, which then covers each type's
    // record up to its focus distance at byte 280.
    if (count < 1 || count > kTypes || stride < 304 || 32 + count * stride > b.size()) return false;
    // The header's physical values divide: a damaged table must not turn every placement into NaN.
    const float scale = f32_at(b, 16), speed = f32_at(b, 20), limit = f32_at(b, 24);
    distance_scale = std::isfinite(scale) && scale > 0 ? scale : 1.0f;
    sound_speed = std::isfinite(speed) && speed > 0 ? speed : 340.0f;
    doppler_limit = std::isfinite(limit) && limit >= 1 ? limit : 1.0f;
    fourth = f32_at(b, 28);
    type_count = static_cast<int>(count);
    for (int i = 0; i < kTypes; ++i) types[i] = Type{};
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = 32 + stride * i;
        for (int p = 0; p < kPoints; ++p)
            for (int c = 0; c < 7; ++c) {
                float v = f32_at(b, at + 4 * (p * 7 + c));
                // Columns 1 and 3 are stored in decibels and kept as linear gains: -20 becomes
                // 0.1, and -90 or less becomes exactly 0. Column 0 is the point's distance, and
                // the others stay as read.
                if (c == 1 || c == 3) v = v <= -90.0f ? 0.0f : std::exp(v * 0.115129255f);
                types[i].points[p][c] = v;
            }
        types[i].focus_distance = f32_at(b, at + 280);
    }
    // The result is not needed, because the built-in angles stand in for a file that cannot be
    // used.
    load_speakers(config_path);
    loaded = true;
    return true;
}

// Finds the first curve point farther away than the source and reads the volume there. Points are
// stored in table units while the squared distance is in world units: with a scale of 10, a point
// at 5 is 50 away, so a source at 40 lies before it and has distance 4. The points have to ascend
// for the zone to be right. Beyond the last point the zone is kPoints.
float Nu3d::volume(int type, float squared_distance, float* distance_out, int* zone_out) const {
    const float distance = std::sqrt(std::max(squared_distance, 0.0f)) / distance_scale;
    if (distance_out) *distance_out = distance;
    if (zone_out) *zone_out = 0;
    if (!loaded || type < 0 || type >= type_count) return 0;
    const Type& t = types[type];
    int zone = kPoints;
    for (int p = 0; p < kPoints; ++p) {
        const float d = t.points[p][0] * distance_scale;
        if (d * d > squared_distance) {
            zone = p;
            break;
        }
    }
    if (zone_out) *zone_out = zone;
    const float v = curve(type, 1, zone, distance);
    // Levels of -90 dB or less become exactly 0, which param tests for to skip the panning.
    if (!(v > 0) || 20.0f * std::log10(v) <= -90.0f) return 0;
    return v;
}

// Interpolates linearly between the points around the distance and holds the end values outside
// them. With 1.0 at 10 and 0.5 at 20, distance 14 gives 0.8. The type must already be checked, and
// the zone must come from volume for the same distance.
float Nu3d::curve(int type, int col, int zone, float distance) const {
    const Type& t = types[type];
    if (zone <= 0) return t.points[0][col];
    if (zone >= kPoints) return t.points[kPoints - 1][col];
    const float d0 = t.points[zone - 1][0], d1 = t.points[zone][0];
    if (d1 == d0) return t.points[zone][col];
    const float k = (distance - d0) / (d1 - d0);
    return t.points[zone - 1][col] + (t.points[zone][col] - t.points[zone - 1][col]) * k;
}

Nu3d::Param Nu3d::param(const Nu3dListener& l, const Nu3dSource& s, int type, float focus, float center) const {
    Param out;
    if (!loaded || type < 0 || type >= type_count) return out;
    if (!finite3(l.position) || !finite3(l.velocity) || !finite3(l.front) || !finite3(l.up) ||
        !finite3(s.position) || !finite3(s.velocity))
        return out;
    const bool front_zero = l.front[0] == 0 && l.front[1] == 0 && l.front[2] == 0;
    const bool up_zero = l.up[0] == 0 && l.up[1] == 0 && l.up[2] == 0;
    const bool same = l.front[0] == l.up[0] && l.front[1] == l.up[1] && l.front[2] == l.up[2];
    // Without two different directions no right-hand axis can be formed, so the result stays
    // invalid.
    if (front_zero || up_zero || same) return out;

    float back[3] = {-l.front[0], -l.front[1], -l.front[2]};
    const float bl = length(back);
    if (bl > 0)
        for (float& v : back) v /= bl;
    // Cross product of up and back. With up (0, 1, 0) and front (0, 0, -1), back is (0, 0, 1) and
    // right is (1, 0, 0).
    float right[3] = {l.up[1] * back[2] - l.up[2] * back[1], l.up[2] * back[0] - l.up[0] * back[2],
                      l.up[0] * back[1] - l.up[1] * back[0]};
    const float rl = length(right);
    if (rl > 0)
        for (float& v : right) v /= rl;
    const float d[3] = {s.position[0] - l.position[0], s.position[1] - l.position[1], s.position[2] - l.position[2]};
    const float x = dot(back, d), y = dot(right, d);
    if (!std::isfinite(x) || !std::isfinite(y)) return out;

    const float sq = dot(d, d);
    // Has to come before the curves below, which use the zone and distance it finds.
    out.volume = volume(type, sq, &out.distance, &out.zone);
    out.volume_db = out.volume > 0 ? 20.0f * std::log10(out.volume) : -90.0f;
    // A silent source still counts as valid; only unusable input leaves this false.
    out.valid = true;
    if (out.volume == 0) {
        out.lpf = out.hpf = out.seventh = 0;
        return out;
    }
    // Dead ahead is 0 and the right-hand side positive: a source along the right axis has x = 0
    // and y > 0, which gives 90 degrees.
    out.azimuth = std::atan2(y, -x) * 57.29577951f;
    if (!std::isfinite(out.azimuth)) return Param{};

    const float fd = types[type].focus_distance;
    // A positive focus distance raises focus from 0 at the listener to 1 there, a negative one
    // lowers it from 1 to 0, and zero keeps the argument. At distance 5, a value of 20 gives 0.25
    // and -20 gives 0.75.
    float f = focus;
    if (fd > 0)
        f = out.distance / fd;
    else if (fd < 0)
        f = out.distance < -fd ? 1 - out.distance / -fd : 0;
    out.focus = std::clamp(std::isfinite(f) ? f : 0.0f, -1.0f, 1.0f);

    stereo_layout.pan(out.azimuth, out.focus, center, out.stereo_gains);
    six_layout.pan(out.azimuth, out.focus, center, out.speaker_gains);
    // Set after pan, which zeroes this element.
    out.stereo_gains[3] = curve(type, 3, out.zone, out.distance);
    out.reverb_db = curve(type, 2, out.zone, out.distance);
    out.lpf = curve(type, 4, out.zone, out.distance);
    out.hpf = curve(type, 5, out.zone, out.distance);
    out.seventh = curve(type, 6, out.zone, out.distance);

    const float v[3] = {s.velocity[0] - l.velocity[0], s.velocity[1] - l.velocity[1], s.velocity[2] - l.velocity[2]};
    const float dl = std::sqrt(sq), vl = length(v);
    if (out.distance > 0 && vl > 0 && dl > 0) {
        // Positive when the source moves away, which makes the ratio fall below 1; an approaching
        // one raises it. The divisor is the distance sound covers in one frame, so velocities
        // count as movement per frame. If that distance is 5 units and the factor 1, closing by
        // 0.5 gives 1.1.
        const float cos = std::clamp(dot(d, v) / (dl * vl), -1.0f, 1.0f);
        const float ratio =
            1 - cos * vl * doppler_factor / (sound_speed * distance_scale * frame_ms * 0.001f);
        // load keeps the limit at 1 or more, so the lower bound cannot pass the upper one.
        out.doppler = std::clamp(std::isfinite(ratio) ? ratio : 1.0f, 1 / doppler_limit, doppler_limit);
    }
    return out;
}

// A fully focused source straight ahead has 0.7071 on both fronts and comes out as 1 and 1; one
// right at a speaker's angle reaches 1.414 on that side.
void Nu3d::stereo(const Param& p, float& left, float& right) {
    left = p.stereo_gains[0] / kRoot2;
    right = p.stereo_gains[1] / kRoot2;
}

// Fills one row of six gains per channel, at most eight, so g needs that many rows. Two channels
// sit 30 degrees plus width to each side of pan. With more, each takes a fixed offset, and channel
// 3 and those from 6 on stay silent. The result is the near level of channel 0.
float Nu3d::speakers_voice(int channels, float pan, float width, float spread, float center, float g[][6]) const {
    if (channels <= 0) return 0;
    channels = std::min(channels, 8);
    const float f = std::clamp(std::isfinite(spread) ? spread : 0.0f, -1.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < 6; ++s) g[c][s] = 0;
    if (channels == 1) return six_layout.pan(pan, f, center, g[0]);
    if (channels == 2) {
        const float r = six_layout.pan(pan - 30 - width, f, center, g[0]);
        six_layout.pan(pan + 30 + width, f, center, g[1]);
        return r;
    }
    static constexpr float kOffset[8] = {-30, 30, 0, 0, -110, 110, 0, 0};
    float r = 0;
    for (int c = 0; c < channels; ++c) {
        if (c == 3 || c >= 6) continue;
        const float v = six_layout.pan(pan + kOffset[c], f, center, g[c]);
        if (c == 0) r = v;
    }
    return r;
}

float Nu3d::speakers_stream(int channels, float angle, float width, float center, float g[][6]) const {
    if (channels <= 0) return 0;
    const int rows = std::min(channels, 8);
    for (int c = 0; c < rows; ++c)
        for (int s = 0; s < 6; ++s) g[c][s] = 0;
    // The rows are cleared before this return, so seven or eight channels give silence rather than
    // unset values.
    if (channels > 6) return 0;
    // The speaker each channel stands for depends on the channel count: a mono stream takes the
    // centre, and the fifth of five channels does too.
    static constexpr int kSpeakers[6][6] = {{2}, {0, 1}, {0, 1, 2}, {0, 1, 4, 5}, {0, 1, 4, 5, 2}, {0, 1, 2, 3, 4, 5}};
    static constexpr float kAngle[6] = {-30, 30, 0, 0, -110, 110};
    float r = 0;
    for (int c = 0; c < channels; ++c) {
        const int speaker = kSpeakers[channels - 1][c];
        if (speaker == 3) continue;
        float a = kAngle[speaker] + angle;
        if (speaker == 0) a -= width;
        if (speaker == 1) a += width;
        const float v = six_layout.pan(a, 1.0f, center, g[c]);
        if (c == 0) r = v;
    }
    return r;
}

// Outputs 0 and 1 carry the fronts with the centre at 0.7071 and their side's rear at half;
// outputs 2 and 3 carry the fronts alone. A sound only on the centre gives 0.7071, 0.7071, 0, 0.
// Speaker 3 is left out.
void Nu3d::fold(int channels, const float g6[][6], float g4[][4]) {
    for (int c = 0; c < channels; ++c) {
        const float* g = g6[c];
        g4[c][0] = g[0] + 0.7071f * g[2] + 0.5f * g[4];
        g4[c][1] = g[1] + 0.7071f * g[2] + 0.5f * g[5];
        g4[c][2] = g[0];
        g4[c][3] = g[1];
    }
}

void Nu3d::arcade(const Param& p, float g4[4]) {
    float rows[1][4];
    fold(1, &p.speaker_gains, rows);
    std::copy(rows[0], rows[0] + 4, g4);
}

void Nu3d::arcade_2d(float angle, float spread, float g4[4]) const {
    float g[1][6];
    six_layout.pan(angle, std::clamp(std::isfinite(spread) ? spread : 0.0f, -1.0f, 1.0f), 0, g[0]);
    float rows[1][4];
    fold(1, g, rows);
    std::copy(rows[0], rows[0] + 4, g4);
}

float Nu3d::arcade_voice(int channels, float pan, float width, float spread, float center, float g4[][4]) const {
    float g[8][6];
    const float r = speakers_voice(channels, pan, width, spread, center, g);
    // Only the rows filled above may be read, since g starts out unset; the clamp matches the
    // limit of eight used there. No channels means nothing is written to g4.
    fold(std::clamp(channels, 0, 8), g, g4);
    return r;
}

float Nu3d::arcade_stream(int channels, float angle, float width, float center, float g4[][4]) const {
    float g[8][6];
    const float r = speakers_stream(channels, angle, width, center, g);
    fold(std::clamp(channels, 0, 8), g, g4);
    return r;
}

}  // namespace vl::audio
