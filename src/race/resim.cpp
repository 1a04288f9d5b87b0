// Records a trace log lacks, made by running the logic again over the log's own inputs, and the carry-over
// file every run of the logic starts from.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/bytes.h"
#include "base/file_replace.h"
#include "base/paths.h"
#include "base/switches.h"
#include "data/folders.h"
#include "drive/kova_client.h"
#include "drive/trace_log.h"
#include "race/race_frames.h"
#include "race/replay_player.h"
#include "sim/files/work_copy.h"

namespace vl {

namespace {

namespace fs = std::filesystem;

// The kinds looked for, in report order, and those taken along silently.
constexpr uint16_t kLookedFor[9] = {25, 26, 27, 28, 29, 30, 31, 35, 36};
constexpr uint16_t kTakenAlong[3] = {37, 40, 41};
// Bytes compared between a race record of the new run and the log's own; a shorter record is left
// out of the comparison.
constexpr uint32_t kRaceCompared = 33;
// A distance of this size or more counts as none, so its gap and its flag are both written as 0.
constexpr float kFar = 1e30f;

// A record held back until the run has ended, because how many frames may be kept is known only
// then. The payload is a copy, so it doesn't depend on the sink's buffer.
struct Collected {
    uint32_t frame;
    uint16_t sub;
    uint16_t kind;
    std::vector<uint8_t> payload;
};

// The story record (kind 29) of every race-record frame from `from` on, made from the race record's
// distances.
void story_from_race(Replay& replay, int from) {
    if (replay.player < 0 || static_cast<size_t>(replay.player) >= replay.tracks.size()) return;
    const ReplayTrack& t = replay.tracks[static_cast<size_t>(replay.player)];
    if (t.last < from) return;
    const int first = std::max(from, t.first);
    int count = 0;
    for (int f = std::max(first, 0); f <= t.last && static_cast<size_t>(f) < replay.race_info.size(); ++f) {
        if (!replay.race_info_ok[static_cast<size_t>(f)]) continue;
        const uint8_t* r = replay.race_info[static_cast<size_t>(f)].data();
        // The three gaps are measured from the float at byte 12. With 120 there, a field of 150
        // gives gap 30 and flag 1, while a field of 1e30 gives gap 0 and flag 0. Gaps fill bytes 0
        // to 11, flags bytes 12 to 14, and the rest stay zero.
        const float base = f32_at(r, 12);
        uint8_t story[20] = {};
        for (int i = 0; i < 3; ++i) {
            const float field = f32_at(r, 16 + 4 * static_cast<size_t>(i));
            const float gap = field >= kFar ? 0.0f : field - base;
            std::memcpy(story + 4 * i, &gap, 4);
            story[12 + i] = field < kFar ? 1 : 0;
        }
        replay.set_hud_record(hud_slot_of(kTraceStory), f, story, sizeof story);
        ++count;
    }
    std::fprintf(stderr, "replay: S2DInfoStory made from the log's S2DInfoRace from frame %d on (%d frames)\n", first,
                 count);
}

}  // namespace

void restore_carryover(const std::string& work) {
    const fs::path target = fs::path(work) / "data" / "Kova" / "ytCarryover.txt";
    const fs::path folder = target.parent_path();
    const fs::path game = fs::path(game_root()) / "data" / "Kova";
    const std::string named = env_text("VL_CARRYOVER");
    const bool given = !named.empty();
    // The file given goes into a whole copy (made again when the one there is not), never into one that the
    // race would then make again without it.
    if (given) sim::ensure_work_copy(game_root(), work, "replay: ", nullptr);
    std::error_code ec;
    std::string bytes;
    // The folder must exist already, as it isn't made here; a source that can't be read leaves the
    // present target in place.
    if (fs::is_directory(folder, ec) && read_whole(given ? named : (game / "ytCarryover.txt").string(), bytes))
        replace_file(target.string(), bytes);
}

// Returns true when there was nothing to do or the simulation started, even if it stopped early,
// and false when it didn't run. Log records already present are kept, as only kinds the log lacks
// are collected.
bool ReplayPlayer::helper_records() {
    if (rire || replay.from_scene == 1) return true;
    bool collect[42] = {};
    std::string list;
    for (uint16_t k : kLookedFor)
        if (!replay.has_records(k)) {
            collect[k] = true;
            list += (list.empty() ? "" : " ") + std::to_string(k);
        }
    if (list.empty()) return true;
    // Checked only after the early return, so a log lacking nothing but these kinds doesn't cause
    // a run.
    for (uint16_t k : kTakenAlong)
        if (!replay.has_records(k)) collect[k] = true;
    const bool story_fix = collect[kTraceStory] && replay.mode == 3;

    const std::vector<CGameInput> inputs = kova_log_inputs(replay.source);
    const std::string helper = absolute_path(helper_path.empty() ? default_helper() : helper_path);
    const std::string work = absolute_path(work_dir());
    restore_carryover(work);
    // Without a player track the limit is -1, which drops every collected record, since frame
    // numbers start at 0.
    const int limit = replay.player >= 0 && static_cast<size_t>(replay.player) < replay.tracks.size()
                          ? replay.tracks[static_cast<size_t>(replay.player)].last
                          : -1;
    const double started = now_seconds();

    std::vector<Collected> kept;
    int compared = 0, differing = 0, first_difference = -1;
    const RecordSink sink = [&](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length) {
        // Has to come before the lookup below: collect has entries for kinds 0 to 41 only.
        if (kind > 41) return;
        if (collect[kind]) {
            if (static_cast<int64_t>(frame) <= limit) kept.push_back({frame, sub, kind, {payload, payload + length}});
            return;
        }
        if (kind != kTraceRaceInfo || length < kRaceCompared) return;
        if (frame >= replay.race_info.size() || !replay.race_info_ok[frame]) return;
        ++compared;
        if (std::memcmp(payload, replay.race_info[frame].data(), kRaceCompared) != 0) {
            ++differing;
            if (first_difference < 0) first_difference = static_cast<int>(frame);
        }
    };

    int steps = 0;
    bool made = false;
    std::string engine;
    if (!inputs.empty() && !switch_is("VL_RESIM", "0") && !switch_is("VL_STORY_RESIM", "0")) {
        KovaRire run;
        run.set_native_wanted(native);
        // The sink is passed to start as well as to each step, so records can arrive before the
        // first input is fed.
        if (run.start(helper, absolute_path(game_root() + "/Jz6Kova_Release_IDL0.dll"), work, absolute_path(replay.source),
                      sink)) {
            made = true;
            for (const CGameInput& in : inputs) {
                // A failed step ends the run but keeps what was collected; steps then counts the
                // finished ones only.
                if (!run.step(in, sink)) break;
                ++steps;
            }
        }
        engine = run.now();
        run.stop();
    }

    if (!made) {
        std::fprintf(stderr, "replay: the log has no records %s and the simulation did not run%s\n", list.c_str(),
                     inputs.empty() ? " (no INIT record with inputs after it in the log)" : "");
        if (story_fix) story_from_race(replay, 0);
        return false;
    }

    // Frames kept: none when nothing could be compared, those before the first difference, else all.
    const int frames_kept = compared == 0 ? 0 : first_difference >= 0 ? first_difference : steps + 1;
    int added = 0;
    for (const Collected& c : kept) {
        if (static_cast<int>(c.frame) >= frames_kept) continue;
        replay.add_record(c.kind, c.sub, c.frame, c.payload.data(), static_cast<uint32_t>(c.payload.size()));
        ++added;
    }
    std::fprintf(stderr,
                 "replay: records %s from the simulation (%s; the log's %zu inputs, %.2f s): its S2DInfoRace equals "
                 "the log's on %d of %d frames",
                 list.c_str(), engine.c_str(), inputs.size(), now_seconds() - started, compared - differing, compared);
    if (first_difference >= 0) std::fprintf(stderr, " (first difference at frame %d)", first_difference);
    std::fprintf(stderr, "; %d records kept (frames up to %d)\n", added, frames_kept - 1);
    // The frames the simulation couldn't vouch for get their story record from the log's
    // distances, starting where the kept ones end.
    if (story_fix) story_from_race(replay, frames_kept);
    return true;
}

}  // namespace vl
