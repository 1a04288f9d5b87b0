/*
 * Reads triangles out of Lua text into surfaces and tests points against them. init looks for the
 * set in a process-wide map of shared entries: the first caller or worker job to claim an entry
 * parses it, and the others wait and copy the result. parse runs a Scan over each area's file,
 * drops surfaces without triangles and computes the x and z bounds that find_all uses to reject a
 * surface early. Each ShadeZones owns its copy, so later queries need no lock.
 */
#include "fx/shade_zones.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "base/switches.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "data/overlay.h"
#include "data/prof_sinks.h"
#include "data/workers.h"
#include "stage/stage_areas.h"

namespace vl {

namespace {

float zone_height() {
    static const float h = [] {
        return switch_set("VL_ZONE_HEIGHT") ? float(std::atof(env_text("VL_ZONE_HEIGHT").c_str())) : 80.0f;
    }();
    return h;
}

bool starts(const std::string& s, size_t at, const char* word) { return s.compare(at, std::char_traits<char>::length(word), word) == 0; }

// A single pass over one file that keeps only the current section, whether triangles are wanted,
// and the numbers since the last opening brace. Triangles go to the surface opened last.
// Identifiers are skipped whole, so the 3 in a name like "v3" is not taken for a number.
struct Scan {
    ShadeZones& z;
    const std::string& filter;
    int32_t section = 0;
    bool accepting;
    bool braces = false;
    std::vector<float> nums;

    void open(const std::string& name) {
        ShadeZones::Surface s;
        s.section = section;
        s.name = name;
        z.surfaces.push_back(std::move(s));
    }

    void close() {
        // Only an innermost list of exactly 18 numbers makes a triangle, since each opening brace
        // clears what came before. That is six numbers per corner, of which the first three are
        // the position: the second corner takes nums[6] to nums[8], and nums[9] to nums[11] are
        // dropped.
        if (braces && accepting && nums.size() == 18) {
            if (z.surfaces.empty()) {
                z.surfaces.emplace_back();
            }
            ShadeZones::Tri t;
            for (int k = 0; k < 3; ++k) t.v[k] = {nums[size_t(6 * k)], nums[size_t(6 * k + 1)], nums[size_t(6 * k + 2)]};
            z.surfaces.back().tris.push_back(t);
            ++z.triangles;
        }
        nums.clear();
        braces = false;
    }

    void run(const std::string& text) {
        size_t i = 0;
        const size_t n = text.size();
        while (i < n) {
            const char c = text[i];
            if (c == '}') {
                close();
                ++i;
            } else if (c == '{') {
                nums.clear();
                braces = true;
                ++i;
            } else if (starts(text, i, "SECT_ID")) {
                // A bare SECT_ID still opens its section-0 surface before the file's scan ends, so that no
                // later file's leading triangles join this file's last surface.
                const size_t eq = text.find('=', i);
                section = eq == std::string::npos ? 0 : std::atoi(text.c_str() + eq + 1);
                open({});
                if (eq == std::string::npos) return;
                // Steps past the value so that, inside braces, the section number is not collected
                // as a coordinate and does not spoil the count of 18.
                i = eq + 1;
                while (i < n && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ' ')) ++i;
            } else if (!filter.empty() && starts(text, i, "PARAM_FNAME")) {
                const size_t q1 = text.find('"', i);
                const size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
                if (q2 == std::string::npos) {
                    accepting = false;
                    return;
                }
                const std::string value = text.substr(q1 + 1, q2 - q1 - 1);
                // The filter has to begin at index 11 or later. For the filter "SET_PE", a value
                // with 11 characters in front of it matches, and one that merely starts with
                // "SET_PE" does not.
                accepting = value.size() >= 12 && value.find(filter, 11) != std::string::npos;
                if (accepting) open(value);
                i = q2 + 1;
            } else if (c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) {
                char* end = nullptr;
                const float v = std::strtof(text.c_str() + i, &end);
                const size_t used = size_t(end - (text.c_str() + i));
                // A lone "-" or "." is no number to strtof; without this step the loop would stay
                // on it forever.
                if (used == 0) {
                    ++i;
                } else {
                    if (braces) nums.push_back(v);
                    i += used;
                }
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
            } else {
                ++i;
            }
        }
    }
};

// One cached parse. started: a loader or a job owns the parse; done: `zones` is final.
struct KeptZones {
    // Guards started, done and zones. Eviction takes this lock while holding g_zones_m, so code
    // holding it must not go on to take g_zones_m, or two threads could block each other.
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    bool done = false;
    ShadeZones zones;
    uint64_t seq = 0;
};

constexpr size_t kMaxKept = 48;

std::mutex g_zones_m;
std::map<std::string, std::shared_ptr<KeptZones>> g_zones;
uint64_t g_zones_seq = 0;

// The game folder is part of the key too: a process that moves to another folder never reuses a parse
// of the old one.
std::string zones_key(const std::string& stage, const std::string& prefix, const std::string& filter) {
    return stage + "\n" + prefix + "\n" + filter + "\n" + std::to_string(game_files_generation()) + "\n" +
           game_root();
}

// With g_zones_m held: a fresh entry under the key, then the oldest finished entries evicted down to the
// limit (unfinished ones stay, and an evicted entry lives on in whoever still holds it).
std::shared_ptr<KeptZones> add_kept_zones(const std::string& key) {
    auto kept = std::make_shared<KeptZones>();
    kept->seq = ++g_zones_seq;
    g_zones[key] = kept;
    while (g_zones.size() > kMaxKept) {
        auto oldest = g_zones.end();
        uint64_t oldest_seq = 0;
        for (auto it = g_zones.begin(); it != g_zones.end(); ++it) {
            const std::lock_guard<std::mutex> lock(it->second->m);
            // An unfinished entry is passed over, the one just added included, so the map can
            // exceed 48 while many parses are pending. Age counts from creation, not last use: of
            // finished entries with seq 3 and 5, 3 goes first.
            if (!it->second->done) continue;
            if (oldest == g_zones.end() || it->second->seq < oldest_seq) {
                oldest = it;
                oldest_seq = it->second->seq;
            }
        }
        if (oldest == g_zones.end()) break;
        g_zones.erase(oldest);
    }
    return kept;
}

}  // namespace

uint64_t ShadeZones::init(const std::string& stage_name, const std::string& prefix, const std::string& filter) {
    const std::string label = filter.empty() ? prefix : prefix + " " + filter;
    const prof::LoadScope scope("zones", label.c_str());
    std::shared_ptr<KeptZones> kept;
    {
        const std::lock_guard<std::mutex> lock(g_zones_m);
        const std::string key = zones_key(stage_name, prefix, filter);
        auto it = g_zones.find(key);
        kept = it != g_zones.end() ? it->second : add_kept_zones(key);
    }
    std::unique_lock<std::mutex> lock(kept->m);
    // Whoever sets started does the parse. If a queued job has not begun yet, this caller does the
    // work itself instead of waiting for it.
    if (kept->started) {
        kept->cv.wait(lock, [&] { return kept->done; });
        surfaces = kept->zones.surfaces;
        triangles = kept->zones.triangles;
        stage = kept->zones.stage;
        return triangles;
    }
    kept->started = true;
    // The parse runs without the lock. Held throughout, it would stall an eviction scan, which
    // locks every entry, and with it everyone waiting for g_zones_m.
    lock.unlock();
    parse(stage_name, prefix, filter);
    lock.lock();
    kept->zones = *this;
    kept->done = true;
    lock.unlock();
    kept->cv.notify_all();
    return triangles;
}

bool zones_cached(const std::string& stage, const std::string& prefix, const std::string& filter) {
    const std::lock_guard<std::mutex> lock(g_zones_m);
    return g_zones.count(zones_key(stage, prefix, filter)) != 0;
}

void prefetch_zones(const std::string& stage, const std::vector<std::pair<std::string, std::string>>& pairs) {
    if (worker_count() == 0) return;
    for (const auto& [prefix, filter] : pairs) {
        std::shared_ptr<KeptZones> kept;
        {
            const std::lock_guard<std::mutex> lock(g_zones_m);
            const std::string key = zones_key(stage, prefix, filter);
            if (g_zones.count(key)) continue;
            // The entry is in the map before its job runs, so zones_cached answers true at once
            // and a second prefetch skips the pair.
            kept = add_kept_zones(key);
        }
        // Everything is captured by value because the job may run after the caller's pairs are
        // gone; the shared pointer keeps the entry alive even if it is evicted meanwhile.
        run_async([stage, prefix = prefix, filter = filter, kept] {
            {
                const std::lock_guard<std::mutex> lock(kept->m);
                if (kept->started) return;
                kept->started = true;
            }
            ShadeZones parsed;
            parsed.parse(stage, prefix, filter);
            {
                const std::lock_guard<std::mutex> lock(kept->m);
                kept->zones = std::move(parsed);
                kept->done = true;
            }
            kept->cv.notify_all();
        });
    }
}

uint64_t ShadeZones::parse(const std::string& stage_name, const std::string& prefix, const std::string& filter) {
    surfaces.clear();
    triangles = 0;
    stage = stage_name;
    for (const std::string& area : stage_area_folders(stage_name)) {
        const std::string file =
            stage_folder(stage_name) + "/" + area + "/env_param/" + prefix + "_" + stage_name + "_" + area + ".lua";
        const std::vector<uint8_t> bytes = read_file(file);
        if (bytes.empty()) continue;
        const std::string raw(bytes.begin(), bytes.end());
        // A cheap test on the raw text that spares files without the filter word the lua_code call
        // and the scan.
        if (!filter.empty() && raw.find(filter) == std::string::npos) continue;
        Scan scan{*this, filter, 0, filter.empty(), false, {}};
        scan.run(lua_code(raw));
    }
    surfaces.erase(std::remove_if(surfaces.begin(), surfaces.end(), [](const Surface& s) { return s.tris.empty(); }),
                   surfaces.end());
    for (Surface& s : surfaces)
        for (const Tri& t : s.tris)
            for (const Vec3& v : t.v) {
                // Bounds start inverted at 1e30 and -1e30, so the first corner sets both ends.
                s.min_x = std::min(s.min_x, v.x);
                s.max_x = std::max(s.max_x, v.x);
                s.min_z = std::min(s.min_z, v.z);
                s.max_z = std::max(s.max_z, v.z);
            }
    return triangles;
}

void ShadeZones::find_all(const Vec3& p, int section, std::vector<const std::string*>& out, bool first_only) const {
    const float height = zone_height();
    for (const Surface& s : surfaces) {
        if (section >= 0 && section != s.section) continue;
        if (p.x < s.min_x || p.x > s.max_x || p.z < s.min_z || p.z > s.max_z) continue;
        for (const Tri& t : s.tris) {
            float lo = 0, hi = 0;
            for (int e = 0; e < 3; ++e) {
                const Vec3& a = t.v[e];
                const Vec3& b = t.v[(e + 1) % 3];
                // The sign tells on which side of the edge the point lies in the x-z plane. For
                // corners (0,0), (4,0), (0,4), the point (1,1) gives 4, 8, 4 and is inside; (3,3)
                // gives 12 and -8 on the first two edges and is outside. Either winding works, and
                // a point on an edge counts as inside.
                const float v = (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
                lo = e == 0 ? v : std::min(lo, v);
                hi = e == 0 ? v : std::max(hi, v);
            }
            if (lo < 0 && hi > 0) continue;
            const float ymin = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
            const float ymax = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
            // The band runs from the lowest corner to the height above the highest: corners
            // between 10 and 12 accept 10 to 92 at the default 80.
            if (p.y < ymin || p.y > ymax + height) continue;
            // Points into this object's surfaces, so the result is valid only until the next init
            // or parse.
            out.push_back(&s.name);
            if (first_only) return;
            break;
        }
    }
}

const std::string* ShadeZones::find(const Vec3& position, int section) const {
    std::vector<const std::string*> out;
    find_all(position, section, out, true);
    return out.empty() ? nullptr : out.front();
}

}  // namespace vl
