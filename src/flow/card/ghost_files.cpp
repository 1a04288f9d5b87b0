/*
 * Manages the files around ghost races: where a card's trails live, the names new ones get, the
 * temporary output of a race and the removal of leftovers. Paths come from ghost_dir, a folder
 * beside the card file or one in the work directory when there is no card file. ghost_race_prepare
 * sets sampling_out, from which the .run and .habit names are derived, and the race file functions
 * later remove that set. Deletion is guarded by name patterns or by the names cards still hold,
 * and most file system errors are swallowed, so a failed removal does not stop the flow.
 */
#include "flow/card/ghost_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "base/file_hold.h"
#include "base/paths.h"
#include "data/folders.h"
#include "flow/card/card_files.h"
#include "sim/files/trail_check.h"

namespace vl {
namespace fs = std::filesystem;
namespace {

fs::path card_file_abs(const FlowContext& ctx) {
    std::error_code ec;
    // If the absolute path cannot be made, the path is used as given. The normalising works on the
    // text alone and does not resolve links.
    fs::path p = fs::absolute(fs::path(ctx.card_path), ec);
    if (ec) p = fs::path(ctx.card_path);
    return p.lexically_normal();
}

std::string flat_name(std::string text) {
    // Separators are replaced so that a name cannot reach into another folder: "a/b" becomes
    // "a_b".
    for (char& c : text)
        if (c == '/' || c == '\\') c = '_';
    return text;
}

uint32_t le32(const unsigned char* b) {
    // Built byte by byte, so the result does not depend on the machine's byte order. The widening
    // to uint32_t keeps the shift by 24 out of the sign bit of an int.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The car's own run for phantom set 0, when recorded with the tune the car races with now.
void give_own_run(FlowContext& ctx) {
    // The selected car is dereferenced without a test, so one must be selected before this runs.
    // ctx.own_run stays as the caller cleared it unless the header and the tune both match.
    const FlowCar& car = *ctx.selected_car();
    const int power = ctx.tune_power_override >= 0 ? ctx.tune_power_override : car.tune_power;
    const int handling = ctx.tune_handling_override >= 0 ? ctx.tune_handling_override : car.tune_handling;
    const FlowGhostRun* own = nullptr;
    for (const FlowGhostRun& run : car.ghosts) {
        if (run.ramp == ctx.pick.ramp && !run.run.empty()) {
            own = &run;
            break;
        }
    }
    if (!own) return;
    const std::string path = ghost_file_path(ctx, own->run);
    unsigned char header[16] = {};
    std::FILE* in = fopen_read(path);
    // A file shorter than the 16 header bytes is treated like one with the wrong magic, so the
    // fields below are read from a complete header.
    const bool whole = in && std::fread(header, 1, sizeof header, in) == sizeof header;
    if (in) std::fclose(in);
    if (!whole || le32(header) != kRunFileMagic) {
        std::fprintf(stderr, "flow: phantom MySet: %s is not a run file\n", path.c_str());
        return;
    }
    const int merges = int(le32(header + 4));
    const int run_power = int(le32(header + 8));
    const int run_handling = int(le32(header + 12));
    // Both values must match exactly, with an override of 0 or more taking the place of the car's
    // own value. A run at power 10 is not given to a car now at 11.
    if (run_power != power || run_handling != handling) {
        std::fprintf(stderr, "flow: phantom MySet: %s is P%d H%d, the car P%d H%d: not given\n", path.c_str(),
                     run_power, run_handling, power, handling);
        return;
    }
    ctx.own_run = path;
    if (!own->habit.empty()) ctx.own_habit = ghost_file_path(ctx, own->habit);
    // The size is for the log line; if it cannot be read, -1 is printed and the run is still
    // given.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    std::fprintf(stderr, "flow: phantom MySet: the car's own run %s (%lld bytes, %d merges), habit %s\n",
                 path.c_str(), ec ? -1LL : static_cast<long long>(size), merges,
                 ctx.own_habit.empty() ? "none" : ctx.own_habit.c_str());
}

// A race's own output file, race_<n>.sampling, .run or .habit.
bool is_race_file(const fs::path& path) {
    const std::string stem = path.stem().string(), ext = path.extension().string();
    if (ext != ".sampling" && ext != ".run" && ext != ".habit") return false;
    // At least one digit must follow "race_" and nothing else may: race_12.run matches, while
    // race_.run and race_12a.run do not. This keeps stored ghosts in the same folder out of the
    // cleanup.
    return stem.size() > 5 && stem.compare(0, 5, "race_") == 0 &&
           std::all_of(stem.begin() + 5, stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The race files of a run that ended before its race's result (it died, or was killed).
void remove_left_race_files(const std::string& dir) {
    std::error_code ec;
    // Paths are collected first and removed afterwards, so the folder does not change under the
    // iterator. A folder that cannot be opened sets ec and the loop does not start.
    std::vector<fs::path> left;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code is used here, so one entry whose type cannot be read does not end
        // the whole walk.
        std::error_code type_ec;
        if (is_race_file(it->path()) && it->is_regular_file(type_ec)) left.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& path : left) removed += fs::remove(path, ec) ? 1 : 0;
    if (removed > 0)
        std::fprintf(stderr, "flow: removed %d race file(s) an earlier run left in %s\n", removed, dir.c_str());
}

void remove_file(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
}

// Why the trail file at `path` cannot be raced on `ramp`, or null.
const char* trail_file_refusal(const std::string& path, const std::string& ramp) {
    std::error_code ec;
    if (!is_file(path)) return "not a file";
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return "not readable";
    // The size is checked before the read, so an oversized file is refused without being loaded
    // into memory.
    if (size > sim::kTrailFileMax) return "larger than a race takes";
    std::vector<uint8_t> bytes;
    if (!read_whole(path, bytes)) return "not readable";
    return sim::trail_file_fault(bytes.data(), bytes.size(), ramp);
}

// A single rival's trail is raced only when the race can take it (a card's file damaged on disk, a file of
// another ramp); otherwise the rival is the race logic's own target.
void check_rival_trail(FlowContext& ctx) {
    FlowGhostPick& pick = ctx.pick;
    if (pick.ghost_path.empty()) return;
    const char* why = trail_file_refusal(pick.ghost_path, pick.ramp);
    if (!why) return;
    std::fprintf(stderr, "flow: ghost trail %s refused (%s): the race logic's own target\n", pick.ghost_path.c_str(),
                 why);
    // An empty path is how the pick says that there is no trail, so clearing it is what makes the
    // refusal take effect.
    pick.ghost_path.clear();
}

// A trail downloaded from the server into the ghost folder ("net_" names), unless the card names it.
bool is_downloaded_trail(const FlowContext& ctx, const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.compare(0, 4, "net_") != 0 || path.extension() != ".sampling") return false;
    for (const FlowCar& car : ctx.card.cars)
        for (const FlowGhostRun& run : car.ghosts)
            if (!run.file.empty() && fs::path(ghost_path(ctx, run)).lexically_normal() == path.lexically_normal())
                return false;
    return true;
}

}  // namespace

int story_episode_index(const FlowContext& ctx) { return episode_index(ctx.story_episode); }

std::string ghost_dir(const FlowContext& ctx) {
    if (!ctx.card_path.empty()) {
        const fs::path card = card_file_abs(ctx);
        // A card file /x/player.card gets the folder /x/player.ghosts.
        return (card.parent_path() / (card.stem().string() + ".ghosts")).lexically_normal().string();
    }
    std::error_code ec;
    fs::path dir = fs::absolute(fs::path(work_dir()) / "ghosts", ec);
    if (ec) dir = fs::path(work_dir()) / "ghosts";
    return dir.lexically_normal().string();
}

std::string ghost_file_name(const FlowContext& ctx, const std::string& a, const std::string& b) {
    const std::string file = flat_name(a) + "_" + flat_name(b) + ".sampling";
    const fs::path dir(ghost_dir(ctx));
    // With a card file the name is relative, such as player.ghosts/a_b.sampling, and ghost_path
    // resolves it against the card's folder. Card and ghosts can therefore be moved together.
    // Without a card file the full path is returned.
    if (!ctx.card_path.empty()) return (dir.filename() / file).string();
    return (dir / file).string();
}

std::string ghost_download_dir(const FlowContext& ctx) {
    static std::mutex lock;
    static std::set<std::string> swept;
    std::string dir = ghost_dir(ctx);
    std::lock_guard<std::mutex> hold(lock);
    // insert reports true once per folder, so the sweep runs before the first download of this
    // process and never again, which would delete trails fetched since. The lock is held through
    // the sweep, so a second thread cannot get the folder and store a file in the middle of it.
    if (swept.insert(dir).second) remove_downloaded_trails(ctx);
    return dir;
}

std::string store_ghost_trail(const FlowContext& ctx, const std::string& name, const std::string& bytes) {
    // Asking for the folder also triggers the first sweep, so it has to come before the write. A
    // later sweep recognises the file just by a "net_" name ending in .sampling.
    const fs::path dir(ghost_download_dir(ctx));
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string path = (dir / name).string();
    // An error from creating the folder is ignored above because the write then fails, and the
    // caller gets an empty path.
    return write_whole(path, bytes) ? path : std::string();
}

std::string ghost_path(const FlowContext& ctx, const FlowGhostRun& run) {
    // A rooted name is used as it stands, and so is any name when there is no card file to resolve
    // it against.
    if (!ctx.card_path.empty() && !fs::path(run.file).has_root_directory())
        return (card_file_abs(ctx).parent_path() / run.file).string();
    return run.file;
}

std::string ghost_file_path(const FlowContext& ctx, const std::string& name) {
    if (name.empty()) return {};
    // Wrapping the name in a run lets .run and .habit names follow the same rule as the trail
    // itself.
    FlowGhostRun run;
    run.file = name;
    return ghost_path(ctx, run);
}

namespace {

std::string normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// Adds the paths of every file the card's ghosts name.
void add_named(const FlowContext& ctx, const FlowCard& card, std::set<std::string>& named) {
    for (const FlowCar& car : card.cars)
        for (const FlowGhostRun& run : car.ghosts)
            for (const std::string* name : {&run.file, &run.run, &run.habit})
                if (!name->empty()) named.insert(normal(ghost_file_path(ctx, *name)));
}

bool taken_on_disk(const std::string& path) {
    std::error_code ec;
    // The link itself is examined and not its target, so a dangling link still counts as taken.
    return fs::exists(fs::symlink_status(path, ec));
}

// Whether files of the ghost folder that nothing names may be removed; the card file's own names are added to
// `named`. Without a card file only this session names files there. With one, only while no other program
// plays the card (this program holds it, or can for this moment) and the file is read (or is not there).
bool may_remove_left_files(const FlowContext& ctx, std::set<std::string>& named) {
    if (ctx.card_path.empty()) return true;
    FileHold moment;
    const bool ours = ctx.card_hold && ctx.card_hold->held() && ctx.card_hold->path() == ctx.card_path;
    if (!ours && moment.take(ctx.card_path) != FileHold::Take::held) return false;
    FlowCard on_disk;
    bool opened = false;
    // A card that was opened but could not be read refuses the removal, because the names it holds
    // are unknown. One that was not opened names nothing.
    if (!card_load(ctx.card_path, on_disk, &opened, nullptr)) return !opened;
    // The copy on disk may still name files that the card in memory has already let go.
    add_named(ctx, on_disk, named);
    return true;
}

}  // namespace

std::string new_ghost_file_name(const FlowContext& ctx, const std::string& a, const std::string& b) {
    std::set<std::string> named;
    add_named(ctx, ctx.card, named);
    // Replaced files are reserved too, since they wait for drop_replaced_ghost_files and a new
    // ghost under such a name would be deleted with them.
    for (const std::string& path : ctx.ghost_files_replaced) named.insert(normal(path));
    int removable = -1;  // not asked yet
    const fs::path base(ghost_file_name(ctx, a, b));
    for (int n = 1; n <= kAsideNames; ++n) {
        fs::path name = base;
        // The first try is a_b.sampling, the next a_b-2.sampling, up to kAsideNames.
        if (n > 1) name.replace_filename(base.stem().string() + "-" + std::to_string(n) + base.extension().string());
        std::vector<std::string> paths;
        // The three files of a ghost share one stem, so a name is free only if none of the three
        // is named or present.
        for (const char* ext : {".sampling", ".run", ".habit"})
            paths.push_back(normal(ghost_file_path(ctx, fs::path(name).replace_extension(ext).string())));
        const auto is_named = [&](const std::string& path) { return named.count(path) != 0; };
        if (std::any_of(paths.begin(), paths.end(), is_named)) continue;
        if (std::none_of(paths.begin(), paths.end(), taken_on_disk)) return name.string();
        // Files that no card names, left by a run that ended before it wrote its card (anything else in their
        // place is no file of ours).
        if (std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
                std::error_code ec;
                return taken_on_disk(path) && !fs::is_regular_file(fs::symlink_status(path, ec));
            }))
            continue;
        // Asked at most once and only when leftovers are in the way, because the answer may take a
        // hold on the card and read it.
        if (removable < 0) removable = may_remove_left_files(ctx, named) ? 1 : 0;
        // Names are tested again because the call above may just have added those of the card on
        // disk.
        if (!removable || std::any_of(paths.begin(), paths.end(), is_named)) continue;
        std::error_code ec;
        for (const std::string& path : paths) fs::remove(path, ec);
        // Errors of the removal are ignored, so this look at the disk decides whether the name
        // really became free.
        if (std::any_of(paths.begin(), paths.end(), taken_on_disk)) continue;
        std::fprintf(stderr, "flow: removed the ghost files %s that no card names\n",
                     fs::path(paths.front()).replace_extension(".*").string().c_str());
        return name.string();
    }
    // An empty result means that no name within the limit was usable.
    return {};
}

void drop_replaced_ghost_files(FlowContext& ctx) {
    std::set<std::string> named;
    add_named(ctx, ctx.card, named);
    std::error_code ec;
    for (const std::string& path : ctx.ghost_files_replaced)
        if (!named.count(normal(path))) fs::remove(path, ec);
    // The list is emptied even if a removal failed, so a file that could not be removed is not
    // tried again from here.
    ctx.ghost_files_replaced.clear();
}

std::string ghost_temp_file(const FlowContext& ctx, bool habit) {
    if (ctx.sampling_out.empty()) return {};
    // For race_5.sampling this gives race_5.run or race_5.habit.
    return fs::path(ctx.sampling_out).replace_extension(habit ? ".habit" : ".run").string();
}

void ghost_race_prepare(FlowContext& ctx) {
    const std::string dir = ghost_dir(ctx);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Leftovers go before the new name is set, so the cleanup can never meet the files of the
    // coming race.
    remove_left_race_files(dir);
    const auto n = std::chrono::steady_clock::now().time_since_epoch().count();
    // The clock count serves as a number that differs from race to race and consists of digits,
    // which is what is_race_file looks for when a later run cleans up.
    ctx.sampling_out = (fs::path(dir) / ("race_" + std::to_string(n) + ".sampling")).string();

    const fs::path stale = fs::path(work_dir()) / "data" / "Kova" / "ytPhantomPlayerRun.bin";
    if (fs::is_regular_file(stale, ec) && fs::remove(stale, ec))
        std::fprintf(stderr, "flow: removed a stale %s\n", stale.string().c_str());

    // Cleared before the mode test, so the own run of an earlier race is not carried into a race
    // that has none.
    ctx.own_run.clear();
    ctx.own_habit.clear();
    if (ctx.mode != 3) return;
    // With fewer than two picks the single rival's trail is checked; with more, the car's own run
    // is offered instead.
    if (ctx.picks.size() < 2)
        check_rival_trail(ctx);
    else
        give_own_run(ctx);
}

void remove_downloaded_trails(const FlowContext& ctx) {
    const std::string dir = ghost_dir(ctx);
    std::error_code ec;
    // Collected first and removed afterwards, as is_downloaded_trail needs no more than the path
    // and the card in memory.
    std::vector<fs::path> found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && is_downloaded_trail(ctx, it->path())) found.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& path : found) removed += fs::remove(path, ec) ? 1 : 0;
    if (removed > 0) std::fprintf(stderr, "flow: removed %d downloaded trail(s) from %s\n", removed, dir.c_str());
}

void remove_race_files(const FlowContext& ctx, bool kept) {
    // Keeping applies to the trail alone; the .run and .habit files under the temporary name go in
    // either case.
    if (!kept) remove_file(ctx.sampling_out);
    remove_file(ghost_temp_file(ctx, false));
    remove_file(ghost_temp_file(ctx, true));
}

void drop_race_files(FlowContext& ctx) {
    if (ctx.sampling_out.empty()) return;
    remove_race_files(ctx, false);
    // Cleared last, because the names of the other two files are derived from it. A second call
    // then finds it empty and does nothing.
    ctx.sampling_out.clear();
}

}  // namespace vl
