/*
 * Loads a stage's section polygons, section relations and clip surfaces, then turns a camera and a
 * car position into the current section, the sections to draw or hold back, a draw distance per
 * model class and a set of hidden model names. init resets the object and fills the tables. update
 * leaves its results in the members, and clipped and section_hidden answer from them. Tables of a
 * section and surface pair are read from disk when a surface is first hit and then kept in maps.
 * Every point test goes through contains, with height for surfaces and without it for sections.
 */
#include "models/course_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "data/folders.h"
#include "stage/stage_areas.h"
#include "models/course_lua.h"

namespace fs = std::filesystem;

namespace vl {

using course_lua::LuaFile;
using course_lua::LuaVal;
using course_lua::lua_int;

// A tag's position is its class number, so the order is fixed: distances_of starts at index 2,
// clipped indexes the distances with the same number, and describe prints 2, 3, 5 and 6 under
// their tags.
const char* const kCourseClassTags[kCourseClasses] = {"BGSP", "EVER", "LONG", "NEAR", "LODM", "ROAD",
                                                      "ONRD", "BACK", "CAST", "REFC", "REFR", "RFBG"};

namespace {

// Shared by all CourseClip objects and not a member, so the reset in init leaves it as it was.
bool g_ending_event = false;

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Positions of every "_" of a name.
std::vector<size_t> underscores(const std::string& s) {
    std::vector<size_t> at;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '_') at.push_back(i);
    return at;
}

// One triangle per GEO row of at least 18 numbers: corners at numbers 0-2, 6-8 and 12-14.
std::vector<CourseClip::Tri> triangles(const LuaVal* geo) {
    std::vector<CourseClip::Tri> tris;
    if (!geo || !geo->is_table()) return tris;
    for (const LuaVal& row : geo->items) {
        // Entries that are not numbers are dropped before the count, so the corner positions refer
        // to the numbers that remain.
        std::vector<float> n;
        for (const LuaVal& v : row.items)
            if (v.is_number()) n.push_back(static_cast<float>(v.number));
        if (n.size() < 18) continue;
        CourseClip::Tri t;
        for (int k = 0; k < 3; ++k) t.p[k] = Vec3{n[6 * k], n[6 * k + 1], n[6 * k + 2]};
        tris.push_back(t);
    }
    return tris;
}

// The positive numbers of a list.
std::vector<int32_t> positive(const LuaVal& list) {
    // Zero and negative numbers are left out because 0 stands for no section. Order and duplicates
    // are kept.
    std::vector<int32_t> out;
    for (const LuaVal& v : list.items)
        if (v.is_number() && lua_int(v.number) > 0) out.push_back(lua_int(v.number));
    return out;
}

// Class distances 2..11 from a table's fields named by their tags.
CourseClip::Distances distances_of(const LuaVal& table) {
    // A class without a numeric field stays at 0, which clipped takes as no distance limit.
    CourseClip::Distances d{};
    for (int c = 2; c < kCourseClasses; ++c) {
        const LuaVal* f = table.field(kCourseClassTags[c]);
        if (f && f->is_number()) d[c] = lua_int(f->number);
    }
    return d;
}

// Appends to out, so the files of several areas gather in one list. A file without the table or
// without SURFACE adds nothing.
void read_surfaces(const std::string& path, const char* table, std::vector<CourseClip::Surface>& out) {
    const LuaFile f = course_lua::read_lua(path);
    const auto it = f.find(table);
    if (it == f.end()) return;
    const LuaVal* list = it->second.field("SURFACE");
    if (!list) return;
    for (const LuaVal& e : list->items) {
        const LuaVal* sect = e.field("SECT_ID");
        const LuaVal* id = e.field("SURFACE_ID");
        const LuaVal* param = e.field("PARAM");
        if (!sect || !sect->is_number() || !id || !id->is_number() || !param || param->items.empty()) continue;
        CourseClip::Surface s;
        s.section = lua_int(sect->number);
        // SURFACE_ID counts from 1 and the index from 0, so id 5 becomes 4. The subtraction runs
        // in 64 bits because INT32_MIN - 1 would overflow 32 bits; the max brings that case back
        // to INT32_MIN.
        s.index = static_cast<int32_t>(std::max<int64_t>(int64_t{lua_int(id->number)} - 1, INT32_MIN));
        // Only the first PARAM entry is used. When its GEO gives no triangles, the surface is kept
        // but no point can hit it.
        s.tris = triangles(param->items.front().field("GEO"));
        out.push_back(std::move(s));
    }
}

// Pads to at least two digits: ("_", 7) gives "_07" and ("_", 123) gives "_123".
std::string two_digits(const char* prefix, int32_t index) {
    char b[48];
    std::snprintf(b, sizeof b, "%s%02d", prefix, index);
    return b;
}

// The list is read on the first call and kept for the rest of the run. A file without the table
// gives an empty set that is not read again.
const std::set<std::string>& ending_models() {
    static const std::set<std::string> models = [] {
        std::set<std::string> s;
        const LuaFile f =
            course_lua::read_lua(game_root() + "/data/course/event_scene/EVENT_SCENE_HIDECLIP_ENDING.lua");
        const auto it = f.find("EVENT_SCENE_HIDECLIP_ENDING");
        if (it != f.end())
            for (const LuaVal& v : it->second.items)
                if (v.kind == 2) s.insert(v.text);
        return s;
    }();
    return models;
}

}  // namespace

std::string course_model_name(const std::string& object_name) {
    const size_t cut = object_name.find("___");
    return cut == std::string::npos ? object_name : object_name.substr(0, cut);
}

// Classes are tried in number order, so the lower class wins over the earlier position:
// "A_ROAD_LONG" is class 2, not 5.
int course_class_of(const std::string& object_name) {
    const std::string name = course_model_name(object_name);
    for (int c = 0; c < kCourseClasses; ++c) {
        const std::string mark = std::string("_") + kCourseClassTags[c];
        // A hit inside a longer word does not end the search. In "X_ROADSIDE_ROAD" the hit at 1 is
        // followed by "S" and rejected, and the one at 10 ends the name, which gives class 5.
        for (size_t at = name.find(mark); at != std::string::npos; at = name.find(mark, at + 1)) {
            const size_t after = at + mark.size();
            if (after == name.size() || name[after] == '_') return c;
        }
    }
    return -1;
}

// The reset drops the caches, the load lists and the current section of an earlier stage. ready is
// set last, so after a false return update does nothing and clipped hides nothing.
bool CourseClip::init(const std::string& name) {
    *this = CourseClip{};
    stage = name;
    region = region_index(stage);
    const std::vector<size_t> us = underscores(stage);
    // Two underscores are needed because the file prefix ends at the second-to-last one, and
    // region is later used as a list index, so it must not be negative.
    if (us.size() < 2 || region < 0) return false;

    // Section polygons: SECT_<stage up to its second-to-last "_">.lua.
    const std::string prefix = stage.substr(0, us[us.size() - 2]);
    // For a stage named A_B_C_D the underscores are at 1, 3 and 5, and the prefix is A_B.
    const LuaFile sect = course_lua::read_lua(game_root() + "/data/course/section/SECT_" + prefix + ".lua");
    if (const auto it = sect.find("SECT_POLYGON"); it != sect.end()) {
        for (const LuaVal& group : it->second.items)
            for (const LuaVal& entry : group.items) {
                const LuaVal* id = entry.field("SECT_ID");
                // A later entry with the same id replaces the earlier polygons. An entry without
                // GEO still makes a section, with no triangles in it.
                if (id && id->is_number()) sections[lua_int(id->number)] = triangles(entry.field("GEO"));
            }
    }
    if (sections.empty()) return false;

    const LuaFile rel = course_lua::read_lua(game_root() + "/data/course/parameter/relation/RelatedSection.lua");
    // The outer list is indexed by region. When it is too short, relations stays empty and update
    // draws each found section on its own.
    if (const auto it = rel.find("RELATED_SECTION");
        it != rel.end() && it->second.items.size() > static_cast<size_t>(region)) {
        const LuaVal& groups = it->second.items[region];
        for (size_t i = 0; i < groups.items.size(); ++i) {
            const LuaVal& entries = groups.items[i];
            for (size_t j = 0; j < entries.items.size(); ++j) {
                const LuaVal& e = entries.items[j];
                Relation r;
                if (!e.items.empty()) r.related = positive(e.items[0]);
                if (e.items.size() > 1) r.hidden = positive(e.items[1]);
                // The number comes from the position in the file: the second group (i = 1) and its
                // third entry (j = 2) give 100 * 2 + 2 + 1 = 203. It is worked out in 64 bits so
                // that the range check sees the true value.
                const uint64_t number = 100 * (uint64_t{i} + 1) + j + 1;
                if (number > INT32_MAX) break;  // a number no section can have
                relations[static_cast<int32_t>(number)] = std::move(r);
            }
        }
    }

    // Without this table the defaults stay at 0, so classes are not clipped by distance outside a
    // distance surface.
    const LuaFile dflt = course_lua::read_lua(stage_folder(stage) + "/COMMON/clip/DISTCLIP_" + stage + ".lua");
    if (const auto it = dflt.find("DEFAULT_CLIP_DISTANCE"); it != dflt.end())
        default_distances = distances_of(it->second);

    for (const std::string& area : stage_area_folders(stage)) {
        const std::string base = stage_folder(stage) + "/" + area + "/env_param/";
        read_surfaces(base + "DISTCLIP_" + stage + "_" + area + ".lua", "DISTCLIP", dist_surfaces);
        read_surfaces(base + "HIDECLIP_" + stage + "_" + area + ".lua", "HIDECLIP", hide_surfaces);
    }

    // Gives clipped usable distances before the first update.
    class_distances = default_distances;
    ready = true;
    return true;
}

// Takes the cross product of each edge with the point in the x/z plane; the point is inside when
// the signs are not mixed. Either winding works, and a point on an edge counts as inside. For
// corners (0,0), (4,0), (0,4), the point (1,1) gives 4, 8, 4 and is inside, while (5,1) gives a
// negative e2 beside a positive e1 and is outside.
bool CourseClip::contains(const Tri& t, const Vec3& p, bool height, float* above) {
    const Vec3 &a = t.p[0], &b = t.p[1], &c = t.p[2];
    const float e1 = (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
    const float e2 = (c.x - b.x) * (p.z - b.z) - (c.z - b.z) * (p.x - b.x);
    const float e3 = (a.x - c.x) * (p.z - c.z) - (a.z - c.z) * (p.x - c.x);
    const bool pos = e1 > 0 || e2 > 0 || e3 > 0;
    const bool neg = e1 < 0 || e2 < 0 || e3 < 0;
    // NaN compares false both ways and would pass this test as if it lay on an edge, hence the
    // separate check after it.
    if (pos && neg) return false;
    // A point without a position (NaN) lies in no triangle.
    if (std::isnan(e1) || std::isnan(e2) || std::isnan(e3)) return false;
    if (height) {
        const float lo = std::min({a.y, b.y, c.y});
        const float hi = std::max({a.y, b.y, c.y});
        // The window runs from the lowest corner to 10000 above the highest, so a point far above
        // still hits but one below the lowest corner does not. The negated form also rejects a NaN
        // height.
        if (!(lo <= p.y && p.y <= hi + 10000.0f)) return false;
        // Measured from the lowest corner, not from the plane of the triangle. It is written only
        // on a hit, so callers must set a starting value.
        if (above) *above = p.y - lo;
    }
    return true;
}

// Where sections overlap, the current one is kept first, then the related ones in list order, then
// the lowest number, as the map is sorted. This stops the section from flipping while the view
// stays inside it.
int32_t CourseClip::find_section(const Vec3& p) const {
    auto holds = [&](int32_t s) {
        const auto it = sections.find(s);
        if (it == sections.end()) return false;
        for (const Tri& t : it->second)
            if (contains(t, p, false)) return true;
        return false;
    };
    if (current != 0 && holds(current)) return current;
    for (int32_t s : related)
        if (holds(s)) return s;
    for (const auto& [s, tris] : sections)
        for (const Tri& t : tris)
            if (contains(t, p, false)) return s;
    return 0;
}

bool CourseClip::update(const Vec3& view, const Vec3& car) {
    if (!ready) return false;
    bool changed = false;
    // A view this low or without finite coordinates leaves the current section and its lists
    // alone.
    if (view.y > -90000.0f && finite(view)) {
        const int32_t found = find_section(view);
        // Finding no section (0) also keeps the last one, so the lists do not empty when the
        // camera leaves the polygons.
        if (found != 0 && found != current) {
            current = found;
            const auto it = relations.find(found);
            if (it != relations.end()) {
                related = it->second.related;
                hidden = it->second.hidden;
            } else {
                related = {found};
                hidden.clear();
            }
            changed = true;
        }
    }

    const float dx = view.x - car.x, dy = view.y - car.y, dz = view.z - car.z;
    // The clip point is the car while the camera is within 70 of it, otherwise the camera. An
    // offset of (30, 10, 60) is about 67.8 long and takes the car; (50, 0, 50) is about 70.7 and
    // takes the view.
    Vec3 pos = std::sqrt(dx * dx + dy * dy + dz * dz) < 70.0f ? car : view;
    // A view or car without a position does not move the clip point to nowhere.
    if (!finite(pos)) pos = finite(view) ? view : finite(car) ? car : clip_pos;
    clip_pos = pos;

    dist_surface = -1;
    const Surface* winner = nullptr;
    float best = 1e30f;
    for (const Surface& s : dist_surfaces) {
        if (s.section != current) continue;
        for (const Tri& t : s.tris) {
            float above = 0;
            if (!contains(t, clip_pos, true, &above)) continue;
            // The surface the point stands least above wins, and on a tie the one loaded first.
            if (above < best) {
                best = above;
                winner = &s;
            }
            // Only the first triangle that holds the point speaks for its surface.
            break;
        }
    }
    const Distances* d = nullptr;
    if (winner) {
        dist_surface = winner->index;
        d = distances(current, winner->index);
    }
    // Assigned on each call, so the defaults return as soon as the point leaves a surface or its
    // table is missing.
    class_distances = d ? *d : default_distances;

    hide_hits.clear();
    hidden_models.clear();
    // Unlike the distance surfaces, where one wins, every hide surface that is hit adds its names.
    for (const Surface& s : hide_surfaces) {
        if (s.section != current) continue;
        for (const Tri& t : s.tris) {
            if (!contains(t, clip_pos, true)) continue;
            hide_hits.push_back(s.index);
            const std::set<std::string>& names = hide_list(current, s.index);
            hidden_models.insert(names.begin(), names.end());
            break;
        }
    }
    return changed;
}

// Tries the fallback first, so a point on a shared border stays in the section it was in. It does
// not read or change current.
int32_t CourseClip::section_at(const Vec3& pos, int32_t fallback) const {
    if (!ready || !(pos.y > -90000.0f) || !finite(pos)) return fallback;
    if (fallback != 0) {
        const auto it = sections.find(fallback);
        if (it != sections.end())
            for (const Tri& t : it->second)
                if (contains(t, pos, false)) return fallback;
    }
    for (const auto& [s, tris] : sections)
        for (const Tri& t : tris)
            if (contains(t, pos, false)) return s;
    return fallback;
}

bool CourseClip::section_hidden(int32_t section) const {
    return std::find(hidden.begin(), hidden.end(), section) != hidden.end();
}

// A model without a class is not hidden, even when a hide list names it. The distance is measured
// on the ground from clip_pos to the near edge of the model's sphere: with a distance of 500 and a
// radius of 40 it is hidden beyond 540.
bool CourseClip::clipped(int cls, const std::string& model, const Vec3& centre, float radius) const {
    if (cls < 0 || !ready) return false;
    if (g_ending_event && ending_models().count(model)) return true;
    if (cls > 1 && cls < kCourseClasses && class_distances[cls] > 0) {
        const float dx = centre.x - clip_pos.x, dz = centre.z - clip_pos.z;
        if (std::sqrt(dx * dx + dz * dz) > static_cast<float>(class_distances[cls]) + radius) return true;
    }
    return hidden_models.count(model) != 0;
}

std::vector<int32_t> CourseClip::related_sections(int32_t section) const {
    const auto it = relations.find(section);
    if (it == relations.end()) return {};
    std::vector<int32_t> out = it->second.related;
    out.insert(out.end(), it->second.hidden.begin(), it->second.hidden.end());
    return out;
}

void CourseClip::set_ending_event(bool on) { g_ending_event = on; }
bool CourseClip::ending_event() { return g_ending_event; }

std::string CourseClip::describe() const {
    std::string s = "clip: section " + std::to_string(current) + " draw";
    for (int32_t n : related) s += " " + std::to_string(n);
    s += " hidden";
    for (int32_t n : hidden) s += " " + std::to_string(n);
    char b[256];
    std::snprintf(b, sizeof b, " | at %.1f,%.1f,%.1f distclip %d (LONG %d NEAR %d ROAD %d ONRD %d) hideclip",
                  clip_pos.x, clip_pos.y, clip_pos.z, dist_surface, class_distances[2], class_distances[3],
                  class_distances[5], class_distances[6]);
    s += b;
    for (int32_t n : hide_hits) s += " " + std::to_string(n);
    return s + " (" + std::to_string(hidden_models.size()) + " models)";
}

// For stage AA_BB_CC_DD, area X, section 203 and index 4, the DISTCLIP file is
// DISTCLIP_AA_BB_X_CC_DD_SECT203_04.lua.
std::string CourseClip::clip_file(const std::string& kind, int32_t section, int32_t index) const {
    const std::vector<size_t> us = underscores(stage);
    std::string prefix, third, last;
    if (us.size() >= 2) {
        prefix = stage.substr(0, us[us.size() - 2]);
        third = stage.substr(us[us.size() - 2] + 1, us.back() - us[us.size() - 2] - 1);
    }
    if (!us.empty()) last = stage.substr(us.back() + 1);
    const std::string area = area_of_section(stage, section);
    // An index outside 0 to 20 reads file 00, while the callers still look for the table under the
    // real index.
    const int32_t nn = index >= 0 && index <= 20 ? index : 0;
    return stage_folder(stage) + "/" + area + "/clip/" + kind + "_" + prefix + "_" + area + "_" + third + "_" +
           last + "_SECT" + std::to_string(section) + two_digits("_", nn) + ".lua";
}

// The pointer leads into a std::map, so it stays valid while other pairs are added, until init
// replaces the map.
const CourseClip::Distances* CourseClip::distances(int32_t section, int32_t index) {
    const auto key = std::make_pair(section, index);
    if (const auto it = distance_cache.find(key); it != distance_cache.end()) return &it->second;
    const std::string path = clip_file("DISTCLIP", section, index);
    const std::string table = two_digits("CLIP_DISTANCE_", index);
    const LuaFile f = course_lua::read_lua(path);
    const auto it = f.find(table);
    if (it == f.end()) {
        if (reported.insert(key).second) std::fprintf(stderr, "clip: no %s in %s\n", table.c_str(), path.c_str());
        return nullptr;
    }
    return &(distance_cache[key] = distances_of(it->second));
}

const std::set<std::string>& CourseClip::hide_list(int32_t section, int32_t index) {
    const auto key = std::make_pair(section, index);
    if (const auto it = hide_cache.find(key); it != hide_cache.end()) return it->second;
    // The entry is made before the read, so a missing table is remembered as an empty set, unlike
    // in distances.
    std::set<std::string>& names = hide_cache[key];
    const LuaFile f = course_lua::read_lua(clip_file("HIDECLIP", section, index));
    if (const auto it = f.find(two_digits("HIDE_MODEL_", index)); it != f.end())
        for (const LuaVal& v : it->second.items)
            if (v.kind == 2) names.insert(v.text);
    return names;
}

const std::vector<std::string>& CourseClip::loadlist_names(const std::string& file, int32_t section) {
    static const std::vector<std::string> kNone;
    auto it = loadlists.find(file);
    if (it == loadlists.end()) {
        // Stored before the read, so a file without MODELLIST is not opened again.
        it = loadlists.emplace(file, std::map<int32_t, std::vector<std::string>>{}).first;
        const LuaFile f = course_lua::read_lua(file);
        if (const auto ml = f.find("MODELLIST"); ml != f.end()) {
            for (const LuaVal& e : ml->second.items) {
                const LuaVal* sid = e.field("SECTION_ID");
                if (!sid || !sid->is_number()) continue;
                std::vector<std::pair<double, std::string>> pairs;
                for (const auto& [name, addr] : e.fields) {
                    // Pairs each FOO_ADDR field with FOO_NAME; the size check requires at least
                    // one character before the suffix.
                    if (name.size() < 6 || !name.ends_with("_ADDR")) continue;
                    const LuaVal* names = e.field(name.substr(0, name.size() - 5) + "_NAME");
                    if (!names) continue;
                    // Name k belongs to address entry 2 * k, so names 0, 1, 2 use entries 0, 2, 4.
                    // The loop stops at the shorter list.
                    for (size_t k = 0; 2 * k < addr.items.size() && k < names->items.size(); ++k) {
                        const LuaVal& a = addr.items[2 * k];
                        const LuaVal& n = names->items[k];
                        // NaN would leave the sort without an order.
                        const double at = a.is_number() && !std::isnan(a.number) ? a.number : 0.0;
                        pairs.emplace_back(at, n.kind == 2 ? n.text : std::string());
                    }
                }
                // Puts the names of all field pairs into one order by address, with equal
                // addresses ordered by name.
                std::sort(pairs.begin(), pairs.end());
                // Entries that repeat a SECTION_ID append to the same list, each sorted on its
                // own.
                std::vector<std::string>& list = it->second[lua_int(sid->number)];
                for (auto& p : pairs) list.push_back(std::move(p.second));
            }
        }
    }
    const auto s = it->second.find(section);
    return s == it->second.end() ? kNone : s->second;
}

}  // namespace vl
