/*
 * Rewrites a requested stage and area, in place, into names that exist as folders. The stage is
 * settled first, since the area is looked for inside it; only then are other stages searched for
 * the area. first_stage_area reuses the stage half by passing an empty area.
 */
#include "stage/stage_resolve.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "data/folders.h"
#include "stage/stage_areas.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// The directory entries of a folder, in listing order; empty when it cannot be listed.
std::vector<std::string> dirs_in(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dir_ec;
        if (it->is_directory(dir_ec)) out.push_back(it->path().filename().string());
    }
    return out;
}

}  // namespace

bool resolve_stage_area(std::string& stage, std::string& area) {
    stage = ascii_upper(std::move(stage));
    area = ascii_upper(std::move(area));
    const std::string stages = game_root() + "/data/course/stage/";
    // The name as given wins; the prefix is tried only when no such folder exists.
    if (!is_dir(stages + stage) && is_dir(stages + "A_" + stage)) stage = "A_" + stage;
    if (!is_dir(stages + stage)) {
        std::fprintf(stderr, "no stage %s in %s\n", stage.c_str(), stages.c_str());
        return false;
    }
    if (area.empty() || is_dir(stages + stage + "/" + area)) return true;

    // Skips a one-letter prefix, its "_" and the region: for "A_TOKYO_DAY_NML" the cut is 5 + 2 =
    // 7 and the suffix "_DAY_NML".
    const size_t cut = stage_region(stage).size() + 2;
    const std::string suffix = cut < stage.size() ? stage.substr(cut) : std::string();
    std::vector<std::string> candidates;
    for (const std::string& s : dirs_in(stages))
        if (is_dir(stages + s + "/" + area)) candidates.push_back(s);
    // Listing order is unspecified, so sorting makes the choice repeatable.
    std::sort(candidates.begin(), candidates.end());
    if (candidates.empty()) {
        std::string have;
        for (const std::string& a : dirs_in(stages + stage))
            if (a != "COMMON") have += " " + a;
        std::fprintf(stderr, "no area %s in any stage (stage %s has:%s)\n", area.c_str(), stage.c_str(), have.c_str());
        return false;
    }
    std::string chosen = candidates.front();
    // Prefers a stage of the same variant, such as one ending in "_DAY_NML"; an empty suffix
    // matches the first candidate.
    for (const std::string& c : candidates)
        if (c.ends_with(suffix)) {
            chosen = c;
            break;
        }
    std::fprintf(stderr, "area %s is not part of stage %s, using stage %s\n", area.c_str(), stage.c_str(),
                 chosen.c_str());
    stage = chosen;
    return true;
}

std::string first_stage_area(std::string stage) {
    std::string none;
    // With an empty area the call returns right after the stage check, so the request cannot move
    // to another stage.
    if (!resolve_stage_area(stage, none)) return {};
    std::vector<std::string> areas = dirs_in(game_root() + "/data/course/stage/" + stage);
    std::sort(areas.begin(), areas.end());
    for (const std::string& a : areas)
        if (a != "COMMON") return a;
    return {};
}

}  // namespace vl
