/*
 * Works out which frames of an event scene its camera covers. The scene folder's camera file is
 * checked and turned into a list of cuts, and the longest of four car tracks gives the upper
 * limit. The span then starts at the first frame a cut shows and ends where the cuts stop
 * following each other without a gap. File values are bounds-checked and saturated before use.
 */
#include "hud/event_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/paths.h"
#include "data/overlay.h"
#include "hud/cutin_text.h"

namespace vl {

namespace {

constexpr size_t kCamHeader = 512;
constexpr size_t kCamRecord = 352;
constexpr size_t kTrackHeader = 272;

// Copied with memcpy because the offset need not be aligned. The caller must make sure that four
// bytes are there.
uint32_t u32(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

float f32(const std::string& b, size_t at) {
    float v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A float frame truncated to an int, saturated (the files come from outside).
int to_int(double v) {
    // Only NaN differs from itself. It becomes 0, since converting it, or a value outside int's
    // range, is undefined.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// The last frame of a car track: the f32 at 268 of its first 272 bytes; 0 when unreadable.
int track_last(const std::string& path) {
    std::FILE* f = fopen_read(game_file(path));
    if (!f) return 0;
    std::string head(kTrackHeader, '\0');
    const bool whole = std::fread(head.data(), 1, kTrackHeader, f) == kTrackHeader;
    std::fclose(f);
    return whole ? to_int(f32(head, 268)) : 0;
}

bool covers(const CameraCut& c, double v) {
    if (c.start == -1) return false;
    // Both ends count: start 10 with duration 5 covers 10 to 15.
    return c.single ? c.start == v : (c.start <= v && v <= double(c.start) + c.duration);
}

bool any_covers(const std::vector<CameraCut>& cuts, double v) {
    return std::any_of(cuts.begin(), cuts.end(), [v](const CameraCut& c) { return covers(c, v); });
}

}  // namespace

bool event_camera_cuts(const std::string& b, std::vector<CameraCut>& cuts) {
    if (b.size() < kCamHeader) return false;
    // Held in 64 bits, so that neither the sum of the two offsets nor count times record size can
    // wrap and pass the check below.
    const uint64_t count = u32(b, 260), size = u32(b, 272), offset = uint64_t(u32(b, 276)) + u32(b, 280),
                   bytes = u32(b, 284);
    if (size != b.size() || bytes != count * kCamRecord || offset + bytes > size) return false;
    cuts.clear();
    cuts.reserve(count);
    for (uint64_t n = 0; n < count; ++n) {
        const size_t at = size_t(offset + n * kCamRecord);
        cuts.push_back({float(int32_t(u32(b, at + 4))), f32(b, at + 8), b[at + 12] != 0});
    }
    return true;
}

bool event_camera_span(const std::vector<CameraCut>& cuts, int longest, int& first, int& last) {
    const int h = std::max(longest, 0);
    first = -1;
    if (cuts.empty()) {
        last = h;
        return false;
    }
    if (any_covers(cuts, 0)) {
        first = 0;
    } else {
        float lo = 0;
        bool found = false;
        for (const CameraCut& c : cuts)
            if (c.start > 0 && c.start < float(h) && (!found || c.start < lo)) {
                lo = c.start;
                found = true;
            }
        if (found) first = to_int(lo);
    }
    int l = h;
    for (const CameraCut& c : cuts) {
        // Cuts behind the end found so far are ignored, so a gap ends the span. With a limit of
        // 100 and cuts 0 to 30, 31 to 60 and 70 to 90, the first changes nothing because 31 is
        // covered, the second sets 60, and the third is skipped.
        if (c.start == -1 || c.start > float(l)) continue;
        const int64_t end = int64_t(to_int(c.start)) + (c.single ? 0 : to_int(c.duration));
        if (!any_covers(cuts, double(end) + 1)) l = int(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
    }
    last = l;
    return first >= 0;
}

bool event_scene_span(const std::string& folder, int& first, int& last) {
    std::vector<CameraCut> cuts;
    if (!event_camera_cuts(cutin_read_text(folder + "/CamData.EES"), cuts)) return false;
    int h = 0;
    // An unreadable track counts as 0 and so does not shorten the others.
    for (int n = 0; n < 4; ++n) h = std::max(h, track_last(folder + "/CarData" + std::to_string(n) + ".EES"));
    return event_camera_span(cuts, h, first, last);
}

}  // namespace vl
