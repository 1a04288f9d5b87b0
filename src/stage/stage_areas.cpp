/*
 * Turns stage names into facts about the course tree: the region a name carries, the area folders
 * on disk, the area holding a section, and an area's origin. The region decides the path: TOKYO
 * has several areas and gets its own lookups, while another region's table lookup takes just the
 * area named like the region. A table answer is tried first, then a slower search, by folder scan
 * or by area name. Nothing is cached here, so each call looks at the disk again.
 */
#include "stage/stage_areas.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// The order is the order of the regions in PIVOT_PARAM, since the position here indexes that
// table; TOKYO must stay at 0, which area_pivot tests for.
const char* const kRegions[] = {"TOKYO", "HAKONE",    "NAGOYA", "OSAKA", "FUKUOKA", "SHIBUYA",
                                "IKEBUKURO", "TURNPIKE", "KOBE", "HIROSHIMA", "STORY"};
// The areas of the TOKYO region; area k holds the sections (k + 1) * 100 to (k + 1) * 100 + 99.
const char* const kTokyoAreas[] = {"C1", "SHINKANJO", "TESVAR", "HANEDA", "YOKOHAMA", "YAESU"};

std::string section_file(const std::string& stage, const std::string& area, int section) {
    return stage_folder(stage) + "/" + area + "/model/bin/" + stage + "_" + area + "_SECT" + std::to_string(section) +
           ".bin";
}

// PIVOT_PARAM: one entry per region (second brace level), one point per area (third level).
std::vector<std::vector<std::vector<float>>> pivot_table(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    const std::string text = lua_code(std::string(bytes.begin(), bytes.end()));
    std::vector<std::vector<std::vector<float>>> regions;
    const size_t key = text.find("PIVOT_PARAM");
    if (key == std::string::npos) return regions;
    // Searching from the key keeps braces earlier in the file out of the depth count.
    const size_t open = text.find('{', key);
    if (open == std::string::npos) return regions;
    int depth = 0;
    std::string point;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            ++depth;
            // Added on the opening brace, so a region without points still takes its place and
            // later indices stay aligned.
            if (depth == 2) regions.emplace_back();
            if (depth == 3) point.clear();
        } else if (c == '}') {
            // For {{{1,2,3},{4,5,6}},{{7,8,9}}} this gives regions[0] two points and regions[1]
            // one.
            if (depth == 3 && !regions.empty()) regions.back().push_back(numbers_in(point));
            // The brace that closes the table ends the scan; what follows in the file is not part
            // of it.
            if (--depth == 0) break;
        } else if (depth == 3) {
            point.push_back(c);
        }
    }
    return regions;
}

}  // namespace

std::string stage_region(const std::string& name) {
    const size_t a = name.find('_');
    if (a == std::string::npos) return {};
    const size_t b = name.find('_', a + 1);
    if (b == std::string::npos) return {};
    return name.substr(a + 1, b - a - 1);
}

int region_index(const std::string& stage) {
    const std::string region = stage_region(stage);
    for (int i = 0; i < static_cast<int>(std::size(kRegions)); ++i)
        if (region == kRegions[i]) return i;
    return -1;
}

std::string stage_folder(const std::string& stage) { return game_root() + "/data/course/stage/" + stage; }

std::vector<std::string> stage_area_folders(const std::string& stage) {
    std::vector<std::string> areas;
    std::error_code ec;
    for (fs::directory_iterator it(stage_folder(stage), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dir_ec;
        // A separate error code: an entry whose type cannot be read is skipped, while a failure in
        // `ec` ends the listing.
        if (!it->is_directory(dir_ec)) continue;
        std::string name = it->path().filename().string();
        if (name != "COMMON") areas.push_back(std::move(name));
    }
    std::sort(areas.begin(), areas.end());
    return areas;
}

std::string area_of_section(const std::string& stage, int section) {
    // The range keeps the index within the six areas: section 250 gives 250 / 100 - 1 = 1,
    // SHINKANJO. When that file is absent, the scan below decides.
    if (stage_region(stage) == "TOKYO" && section >= 100 && section <= 699) {
        const std::string area = kTokyoAreas[section / 100 - 1];
        if (is_file(section_file(stage, area, section))) return area;
    }
    // Sorted, so that a section present in two areas always answers the same one.
    for (const std::string& area : stage_area_folders(stage))
        if (is_file(section_file(stage, area, section))) return area;
    return {};
}

bool area_pivot(const std::string& stage, const std::string& area, float* out) {
    const std::string path = game_root() + "/data/course/parameter/pivot/PivotParam.lua";
    const int g = region_index(stage);
    int a = -1;
    if (g == 0) {
        for (int i = 0; i < static_cast<int>(std::size(kTokyoAreas)); ++i)
            if (area == kTokyoAreas[i]) a = i;
    } else if (g > 0 && area == kRegions[g]) {
        // Outside TOKYO the area must bear the region's name, and its point is the region's first.
        a = 0;
    }
    if (a >= 0) {
        const auto regions = pivot_table(path);
        if (g < static_cast<int>(regions.size()) && a < static_cast<int>(regions[g].size()) &&
            regions[g][a].size() >= 3) {
            std::copy_n(regions[g][a].begin(), 3, out);
            return true;
        }
    }
    // Reached when the area has no index or the table has no full triple for it.
    return read_pivot(path, area, out);
}

}  // namespace vl
