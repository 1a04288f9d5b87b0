// Loading a replay from a trace log or from one of the game's scene sets, and settling its course group.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/bytes.h"
#include "base/paths.h"
#include "data/car_ids.h"
#include "data/files.h"
#include "data/lua_params.h"
#include "drive/drive_lookup.h"
#include "drive/replay.h"
#include "drive/road_probe.h"

namespace vl {

namespace {

// A unique_ptr runs its deleter only on a non-null pointer, so a failed open never hands fclose a
// null.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A file mapped for reading (or read whole when it cannot be mapped); empty when it cannot be read.
class MappedFile {
public:
    // Regular, non-empty files are mapped. Anything else, and any file that mmap refuses, falls
    // through to the read loop, so callers see the same data(), size() and ok() either way. The
    // descriptor can be closed at the end because a mapping outlives it.
    explicit MappedFile(const std::string& path) {
        const int fd = open_read(path);
        if (fd < 0) return;
        struct stat st;
        // mmap rejects a length of zero, so an empty file must take the read path below.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                map_ = static_cast<const uint8_t*>(p);
                size_ = static_cast<uint64_t>(st.st_size);
                ok_ = true;
                ::madvise(p, size_, MADV_SEQUENTIAL);
            }
        }
        if (!ok_) {
            uint8_t buf[1 << 16];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                // A signal can interrupt read before any byte arrives; that is retried and does
                // not count as a failure.
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // Zero means end of file and success, even when no byte was read. A negative
                    // result leaves ok_ false, although the bytes gathered so far stay in the
                    // vector.
                    ok_ = n == 0;
                    break;
                }
                bytes_.insert(bytes_.end(), buf, buf + n);
            }
            size_ = bytes_.size();
        }
        ::close(fd);
    }
    ~MappedFile() {
        // Only a mapping needs releasing by hand, since the vector frees itself. The length must
        // be the one that was mapped, so size_ may not change once map_ is set.
        if (map_) ::munmap(const_cast<uint8_t*>(map_), size_);
    }
    // A copy would unmap the same pages a second time in its destructor.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool ok() const { return ok_; }
    // The pointer belongs to this object, so the object must outlive every use of it.
    const uint8_t* data() const { return map_ ? map_ : bytes_.data(); }
    uint64_t size() const { return size_; }

private:
    const uint8_t* map_ = nullptr;
    std::vector<uint8_t> bytes_;
    uint64_t size_ = 0;
    bool ok_ = false;
};

// The sample frames of a track: first, first + 30, ... up to last.
std::vector<int> samples_of(const ReplayTrack& t) {
    std::vector<int> out;
    if (t.first < 0) return out;
    for (int64_t f = t.first; f <= t.last; f += 30) out.push_back(static_cast<int>(f));
    return out;
}

// The integer after "<name>" in the event file, searched from `from`; -1 when the tag is not found before
// `end` (npos: anywhere). The search does not stop at the end of the block.
int event_int(const std::string& text, size_t from, size_t end, const char* name) {
    const std::string tag = std::string("<") + name + ">";
    const size_t at = text.find(tag, from);
    if (at == std::string::npos || (end != std::string::npos && at >= end)) return -1;
    return std::atoi(text.c_str() + at + tag.size());
}

// The first number of the (at most) 16 bytes after `at`, when there is one.
bool number_after(const std::string& text, size_t at, float& out) {
    // substr throws when its start lies past the end, so that case is turned away first; a start
    // exactly at the end gives an empty view.
    if (at > text.size()) return false;
    const std::vector<float> v = numbers_in(std::string_view(text).substr(at, 16));
    if (v.empty()) return false;
    out = v[0];
    return true;
}

}  // namespace

// Puts the replay into the log state: from_scene 0, four fresh tracks and slot 0 as the player. It
// must run before any record is added, because it discards what the tables hold.
void Replay::begin_records() {
    from_scene = 0;
    tracks.assign(4, ReplayTrack{});
    player = 0;
    // Every per-frame table starts empty, so that no record of an earlier run shows through at a frame the
    // new run has not written yet.
    resize_frames(0);
    traffic_frame = 0xFFFFFFFFu;
    max_frame = 0;
}

// The loaders fill the tracks, then pick_group reads their positions, and only then can the stage
// name be built from the group. A false return does not restore the earlier replay: source, for
// one, has already been replaced.
bool Replay::load(const std::string& path, const std::string& stage_name, bool night) {
    source = path;
    char magic[4];
    {
        // The inner scope closes this handle before a loader opens the same path again.
        File f(fopen_read(path));
        if (!f || std::fread(magic, 1, 4, f.get()) != 4) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return false;
        }
    }
    // There is no signature test for scene files: whatever does not begin with KOVA goes to
    // load_ees, which checks the sizes in the header itself.
    from_scene = std::memcmp(magic, "KOVA", 4) == 0 ? 0 : 1;
    if (from_scene == 0 ? !load_kova(path) : !load_ees(path)) return false;
    if (player_track().first < 0) {
        std::fprintf(stderr, "replay: %s has no frames with a car\n", path.c_str());
        return false;
    }
    if (!pick_group()) return false;
    // An explicit stage name wins over the group. Otherwise group A_STORY at night, for example,
    // gives A_STORY_NGT_NML. The name changes only the stage, not the group picked above.
    stage = !stage_name.empty() ? stage_name : group + (night ? "_NGT_NML" : "_DAY_NML");
    return true;
}

// The log is walked twice with the same filter, first to learn the frame range and then to store
// the records. Both passes must accept the same records, or the tables made after the first would
// not fit the second.
bool Replay::load_kova(const std::string& path) {
    const MappedFile file(path);
    if (!file.ok()) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    begin_records();
    const uint8_t* data = file.data();
    const uint64_t size = file.size();
    // A frame that lies beyond what a file of this size could hold (every frame takes at least one
    // 12-byte record) is no frame of a race: its record is skipped rather than making every table that long.
    const uint64_t frame_limit = size / kRecordHeaderSize;
    // In a file of 1200 bytes frame_limit is 100, so a record for frame 5000 is passed over while
    // the walk goes on behind it.
    auto kept = [&](const RecordHeader& r) {
        return replay_kind_kept(r.kind) && r.frame <= kReplayMaxFrame && r.frame <= frame_limit;
    };
    // Whole records from byte 8 on; a record cut short by the end of the file, or longer than any record
    // can be, ends the walk.
    auto walk = [&](auto&& take) {
        // The sizes are unsigned, so at <= size has to be tested first; otherwise size - at would
        // wrap to a huge number for a file shorter than 8 bytes.
        for (uint64_t at = 8; at <= size && size - at >= kRecordHeaderSize;) {
            const RecordHeader r = RecordHeader::decode(data + at);
            at += kRecordHeaderSize;
            // The length is compared with what remains, not added to the position first, so no sum
            // can wrap. After this test the payload handed to take lies wholly inside the file.
            if (r.length > size - at || r.length > kTraceMaxPayload) break;
            if (kept(r)) take(r, data + at);
            // Skipped records advance the position as well; without this the next header would be
            // decoded from the middle of a payload.
            at += r.length;
        }
    };
    // The last frame kept, first, so that every table is made once at its final length rather than grown
    // by doubling (which would leave up to twice the memory held).
    uint32_t last = 0, reach = 0;  // reach: also the player-car object's frames, which grow the tables too
    walk([&](const RecordHeader& r, const uint8_t*) {
        // Records of kind 3 raise reach but not last, and kind 1 raises neither. The memory check
        // below therefore covers kind 3, while the tables are first sized without it.
        if (r.kind != 1 && r.kind != 3) last = std::max(last, r.frame);
        if (r.kind != 1) reach = std::max(reach, r.frame);
    });
    // The tables' memory must be justified by the log's size: a few records at far frame numbers would
    // otherwise make gigabytes of empty frames.
    const uint64_t need = (uint64_t{reach} + 1) * frame_table_bytes();
    // The floor lets a small log have tables of a modest size, and past it the allowance rises in
    // proportion to the file size. This has to come before grow, which is where the memory would
    // be taken.
    if (need > std::max(kReplayTableFloor, kReplayTableRatio * size)) {
        std::fprintf(stderr, "replay: %s: frame %u would need %llu MB of tables, more than a log of %llu bytes holds\n",
                     path.c_str(), reach, static_cast<unsigned long long>(need >> 20),
                     static_cast<unsigned long long>(size));
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    grow(last);
    walk([&](const RecordHeader& r, const uint8_t* p) { add_record(r.kind, r.sub, r.frame, p, r.length); });
    end_records();

    const ReplayTrack& p = player_track();
    int run = 0, cams = 0;
    // Play state 2 is the one reported as Run; replay_report.cpp uses the same value to choose the
    // frames for its camera comparison.
    for (int8_t s : play_states) run += s == 2;
    for (uint8_t ok : camera_ok) cams += ok != 0;
    std::string line;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "replay %s: kova log, frames %d..%d (%d in Run), player ECarType %d, recorded camera on %d frames",
                  path.c_str(), p.first, p.last, run, p.car_type, cams);
    line = buf;
    // The rivals are slots 1 to 3; the player's own track was described above. Each piece is
    // formatted in the shared buffer and appended before the buffer is used again.
    for (size_t k = 1; k < tracks.size() && k <= 3; ++k) {
        if (tracks[k].first < 0) continue;
        std::snprintf(buf, sizeof buf, ", rival slot %zu ECarType %d (%d..%d)", k, tracks[k].car_type,
                      tracks[k].first, tracks[k].last);
        line += buf;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return true;
}

// Reads up to four CarData files from the folder of the given path, then the camera shots, the
// event list and the environment script beside them. Only bad sizes in the chosen car's file make
// it return false; the other three cars are optional.
bool Replay::load_ees(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    int slot = 0;
    // CarData2.EES makes slot 2 the player. A name without a digit from 0 to 3 in that place falls
    // back to slot 0.
    if (file.rfind("CarData", 0) == 0 && file.size() > 7 && file[7] >= '0' && file[7] <= '3') slot = file[7] - '0';
    player = slot;
    tracks.assign(4, ReplayTrack{});
    // A scene set has no per-frame records: none of an earlier replay's may show through (its traffic, say).
    resize_frames(0);
    traffic_frame = 0xFFFFFFFFu;
    max_frame = 0;

    for (int k = 0; k < 4; ++k) {
        // The chosen slot is read from the path as given, so a file with another name still loads;
        // its siblings must have the standard name.
        const std::string name = k == slot ? path : folder + "/CarData" + std::to_string(k) + ".EES";
        const std::vector<uint8_t> b = read_file(name);
        // At least 512 bytes are needed, which keeps the header reads below, the last ending at
        // byte 288, inside the buffer.
        if (b.size() <= 511) continue;
        const uint64_t n = u32_at(b, 260);
        const uint64_t data = u32_at(b, 280);
        const uint64_t bytes = u32_at(b, 284);
        // Sizes are added in 64 bits: a frame count that wraps 32-bit arithmetic must not pass the check.
        if (u32_at(b, 276) != b.size() || bytes != 384 * n || data + bytes > b.size()) {
            std::fprintf(stderr, "%s: not a CarData EES (sizes don't add up)\n", name.c_str());
            if (k == slot) return false;
            continue;
        }
        ReplayTrack& t = tracks[k];
        t.frames.assign(n, ReplayFrame{});
        float last_frame;
        std::memcpy(&last_frame, b.data() + 268, 4);
        // The header's last frame is a float and is inclusive: 99.0 reads rows 0 to 99. The
        // negated comparison also means that a NaN there stops nothing, and n alone limits the
        // loop. Rows past the last frame keep their default state.
        for (uint64_t j = 0; j < n && !(static_cast<double>(j) > last_frame); ++j) {
            const uint8_t* r = b.data() + data + 384 * j;
            ReplayFrame f = disp_frame(r + 8, true);
            // Byte 370 of the row is 362 past the r + 8 that disp_frame was given, so the offsets
            // in the flag names count from there.
            f.flag_362 = r[370] != 0;
            f.flag_360 = 0;
            f.shown = 1;
            t.frames[j] = f;
        }
        t.finish();
        if (t.first >= 0) {
            // Any frame with a car and a speed other than zero makes the track a real recording.
            // Failing that, a track of one frame stays a placeholder, and a longer one is judged
            // by how far its ends lie apart.
            t.placeholder = true;
            bool moving = false;
            for (const ReplayFrame& f : t.frames)
                if (f.has_car && f.speed != 0) moving = true;
            if (moving) {
                t.placeholder = false;
            } else if (t.first < t.last) {
                const Vec3 a = t.position(t.first), c = t.position(t.last);
                const double dx = double{a.x} - c.x, dy = double{a.y} - c.y, dz = double{a.z} - c.z;
                // With zero speed throughout, ends 0.5 apart mean a car standing still, which is
                // kept; ends 30 apart mean a position that shifts without any speed, which marks a
                // placeholder.
                t.placeholder = std::sqrt(dx * dx + dy * dy + dz * dz) > 1.0;
            }
        }
    }

    shots = load_camera_shots(folder + "/CamData.EES");
    scene_folder = folder;
    // Hide ranges are appended below, so those of an earlier scene have to go first.
    scene_hides.clear();
    for (bool& h : hidden) h = false;

    const std::string events = text_of(folder + "/Event.xmlt");
    if (events.size() > 33) {
        const size_t list = events.find("<LIST_TYPE>CAR_VISIBLE</LIST_TYPE>");
        if (list != std::string::npos) {
            // The search for seeds stops at the end of this DATA block; when there is no closing
            // tag, it runs to the end of the text.
            const size_t end = events.find("</DATA>", list);
            for (size_t seed = events.find("<SEED>", list); seed != std::string::npos && (end == std::string::npos || seed < end);
                 seed = events.find("<SEED>", seed + 6)) {
                const int start = event_int(events, seed, end, "START_FRAME");
                const int stop = event_int(events, seed, end, "END_FRAME");
                const int car = event_int(events, seed, end, "CAR_ID");
                // CAR_ID counts from 1 while tracks count from 0: 2 becomes track 1 and 4 becomes
                // track 3. Both 0 and the -1 of an absent tag fall to track 0. A range without a
                // valid start, or ending before it starts, is dropped.
                if (start >= 0 && stop >= start && car <= 4) scene_hides.push_back({car <= 1 ? 0 : car - 1, start, stop});
            }
        }
    }

    const std::string env = text_of(folder + "/Environment.Lua");
    if (const size_t at = env.find("STAGE"); at != std::string::npos && at + 5 < env.size() && env[at + 5] == ' ') {
        float v;
        // Converting a float outside the range of int is undefined, so the bounds are checked
        // before the cast. A NaN fails both comparisons and is dropped too.
        if (number_after(env, at + 5, v) && v > -2147483648.0f && v < 2147483648.0f) scene_stage = static_cast<int32_t>(v);
    }
    const bool shift = replay_switches().actor_shift;
    for (int k = 0; k < 4; ++k) {
        const std::string key = "ACTOR_" + std::to_string(k);
        const size_t at = env.find(key);
        float v;
        if (at == std::string::npos || !number_after(env, at + key.size(), v)) continue;
        if (!(v > -2147483648.0f && v < 2147483648.0f)) continue;
        int id = static_cast<int>(v);
        // Ids 0 and 5 leave the track's name alone. They are tested before the shift, on the
        // number as it stands in the script.
        if (id == 0 || id == 5) continue;
        // With the switch on, 144 becomes 149 while 143 stays as it is.
        if (shift && id >= 144) id += 5;
        if (const char* name = car_id_name(id)) tracks[k].name = name;
    }

    const ReplayTrack& p = tracks[slot];
    char buf[256];
    std::snprintf(buf, sizeof buf, "replay %s: EES car %d, frames %d..%d, %zu camera shots, cars", path.c_str(), slot,
                  p.first, p.last, shots.size());
    std::string line = buf;
    for (int k = 0; k < 4; ++k) {
        const ReplayTrack& t = tracks[k];
        if (t.first < 0) continue;
        // The bracket is left open here and closed after the name. The name is appended as a
        // string, so its length is not bound by the buffer.
        std::snprintf(buf, sizeof buf, " %d (%d..%d%s%s", k, t.first, t.last, t.placeholder ? ", placeholder" : "",
                      t.name.empty() ? "" : ", ");
        line += buf + t.name + ")";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return true;
}

// The counterpart of load for tracks that were filled in memory and not from a file. They are
// extended to max_frame first, so the player test and the group choice see their final range.
bool Replay::start_rire(const std::string& stage_name, bool night) {
    for (ReplayTrack& t : tracks) t.extend(static_cast<int>(max_frame));
    if (player_track().first < 0) {
        std::fprintf(stderr, "drive: the simulation gave no player car\n");
        return false;
    }
    if (!pick_group()) return false;
    stage = !stage_name.empty() ? stage_name : group + (night ? "_NGT_NML" : "_DAY_NML");
    return true;
}

// Three sources are tried from the most specific to the least, and each of the first two is
// believed only if its section polygons hold the car. group and sections are set together at the
// moment of success, so they always describe the same course.
bool Replay::pick_group() {
    const ReplayTrack& p = player_track();
    const std::vector<int> samples = samples_of(p);

    // 1. The scene's course, when the race session names one.
    if (from_scene == 1 && scene_area >= 0 && scene_area <= 10) {
        SectionMap map;
        const bool loaded = map.load(kGroups[scene_area]);
        int inside = 0, count = 0;
        for (const ReplayTrack& t : tracks) {
            for (const int f : samples_of(t)) {
                const Vec3 at = t.position(f);
                ++count;
                // Every track's samples count here, not just the player's, and a single one inside
                // a section is enough to accept the scene's course.
                inside += map.section_at(at.x, at.z) != 0;
            }
        }
        if (loaded && inside > 0) {
            group = kGroups[scene_area];
            sections = std::move(map);
            std::fprintf(stderr,
                         "replay: course group %s (the scene's course, --replay-area %d; %d of %d samples inside a section)\n",
                         group.c_str(), scene_area, inside, count);
            return true;
        }
        std::fprintf(stderr, "replay: the scene's course group %s does not hold the car: by position\n",
                     kGroups[scene_area]);
    }

    // 2. The race's course, from its configuration.
    const int g = course_group_of_config(mode, ta_stage, ramp);
    if (g >= 0 && g <= 10) {
        const Vec3 start = p.position(p.first);
        SectionMap map;
        // Only the player's first position is tested. The map has to load before it is asked for a
        // section, so the order of the two conditions matters.
        if (map.load(kGroups[g]) && map.section_at(start.x, start.z) != 0) {
            group = kGroups[g];
            sections = std::move(map);
            std::fprintf(stderr, "replay: course group %s (the race's course: mode %d, ramp %d, TA stage %d)\n",
                         group.c_str(), mode, ramp, ta_stage);
            return true;
        }
        std::fprintf(stderr, "replay: the race's course group %s does not hold the start (%.1f, %.1f): by position\n",
                     kGroups[g], start.x, start.z);
    }

    // 3. By position: the groups holding most of the player's samples.
    static const int kOrder[kGroupCount] = {0, 5, 6, 3, 1, 2, 4, 7, 8, 9, 10};
    struct Cand {
        std::string name;
        int count = 0;
        SectionMap map;
    };
    std::vector<Cand> cands;
    int best = 0;
    for (const int gi : kOrder) {
        Cand c;
        c.name = kGroups[gi];
        if (!c.map.load(c.name)) continue;
        for (const int f : samples) {
            const Vec3 at = p.position(f);
            c.count += c.map.section_at(at.x, at.z) != 0;
        }
        best = std::max(best, c.count);
        cands.push_back(std::move(c));
    }
    // Only the groups that tie for the highest count remain. If that count is 0 they all remain,
    // which is why best is tested separately afterwards.
    std::erase_if(cands, [&](const Cand& c) { return c.count != best; });
    if (best == 0 || cands.empty()) {
        std::fprintf(stderr, "replay: the car is outside the section polygons of every course group\n");
        return false;
    }

    size_t winner = 0;
    const char* reason = "only group";
    if (cands.size() > 1) {
        size_t story = cands.size();
        for (size_t i = 0; i < cands.size(); ++i)
            if (cands[i].name == "A_STORY") story = i;
        // This stage number decides a tie for A_STORY without loading any road; it has no say when
        // A_STORY is not among the tied groups.
        if (story < cands.size() && scene_stage == 149) {
            winner = story;
            reason = "Environment.Lua STAGE 149";
        } else {
            reason = "road under the car";
            const size_t n = samples.size();
            std::vector<int> probes;
            // Spreads 24 probes evenly over the samples: with 240 of them it takes 0, 10, 20 and
            // so on to 230. With fewer than 24 some repeat, so the score is still out of 24. The
            // list can't be empty here, as best is above 0.
            for (size_t i = 0; i < 24; ++i) probes.push_back(samples[i * n / 24]);
            int best_road = -1;
            for (size_t ci = 0; ci < cands.size(); ++ci) {
                std::vector<int32_t> secs;
                for (const int f : probes) {
                    const Vec3 at = p.position(f);
                    const int32_t s = cands[ci].map.section_at(at.x, at.z);
                    // Each section is listed once, so its road is not requested twice for the same
                    // probe set.
                    if (s != 0 && std::find(secs.begin(), secs.end(), s) == secs.end()) secs.push_back(s);
                }
                RoadProbe probe;
                // The day variant supplies the road for this test even when the replay will be
                // shown at night.
                add_road(probe, cands[ci].name + "_DAY_NML", secs);
                int on_road = 0;
                for (const int f : probes) {
                    const Vec3 at = p.position(f);
                    float h;
                    // A road more than 8 below the car does not count, so a course that merely
                    // passes far underneath scores nothing.
                    if (probe.height_below(at.x, at.y, at.z, 1.0f, h) && at.y - h <= 8.0f) ++on_road;
                }
                std::fprintf(stderr, "replay: %s holds every sample, road under the car on %d of 24\n",
                             cands[ci].name.c_str(), on_road);
                // best_road starts at -1, so the first candidate wins even when no group has road
                // under the car.
                if (on_road > best_road) {
                    best_road = on_road;
                    winner = ci;
                }
                // Nobody can beat a full score, so the remaining groups' roads need not be loaded.
                if (on_road >= 24) break;
            }
        }
    }
    group = cands[winner].name;
    sections = std::move(cands[winner].map);
    std::fprintf(stderr, "replay: course group %s (%d of %zu samples inside a section, %s)\n", group.c_str(),
                 cands[winner].count, samples.size(), reason);
    return true;
}

// Returns an index into kGroups, or -1 when the configuration names no course. Mode 6 with ramp 38
// gives 4, and mode 5 with stage 136 gives 2. Modes 4, 6 and 7 look at ramp alone, mode 5 at
// ta_stage alone.
int course_group_of_config(int mode, int ta_stage, int ramp) {
    if (mode == 4 || mode == 6 || mode == 7) {
        static const std::pair<int, std::vector<int>> kRampGroups[] = {
            {0, {4, 5, 6, 9, 10, 13, 15, 16, 18, 19, 21, 22, 24, 25, 26, 27, 28, 31, 50, 51, 52}},
            {1, {32, 33}}, {2, {34}}, {3, {1}}, {4, {37, 38, 39, 40}}, {5, {54, 61}}, {6, {57, 60}},
            {7, {64, 65}}, {8, {68, 69}}, {9, {72, 73}},
        };
        for (const auto& [g, ramps] : kRampGroups)
            if (std::find(ramps.begin(), ramps.end(), ramp) != ramps.end()) return g;
        return -1;
    }
    if (mode == 5) {
        const int s = ta_stage;
        if ((s >= 123 && s <= 130) || s == 134 || s == 135 || (s >= 138 && s <= 141)) return 0;
        if (s == 131) return 3;
        if (s == 132 || s == 133) return 1;
        if (s == 136) return 2;
        if (s == 137) return 4;
        if (s == 142) return 5;
        if (s == 144) return 6;
        if (s == 149 || s == 150) return 7;
        if (s == 151) return 8;
        if (s == 152) return 9;
    }
    // Reached by every other mode, and by mode 5 with a stage not listed, such as 143.
    return -1;
}

// Uses the configuration alone and no car position, so it can answer before any frames exist. An
// empty string means that no course is known. Mode 4 with ramp 1 gives the name of kGroups[3] plus
// the day or night ending.
std::string race_stage_guess(int mode, int ta_stage, int ramp, bool night) {
    const int g = course_group_of_config(mode, ta_stage, ramp);
    if (g < 0 || g > 10) return {};
    return std::string(kGroups[g]) + (night ? "_NGT_NML" : "_DAY_NML");
}

}  // namespace vl
