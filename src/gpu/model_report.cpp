/*
 * Turns what a loaded car or course hands over into text lines that start with "qa car" or "qa
 * course". Each text builder walks the draw items once, counts them and sorts doubtful texture
 * references into tallies keyed by texture id, and only then writes: summary lines first, tally
 * lines last. The tallies are ordered maps, so the same input gives the same lines in the same
 * order and two reports can be compared. Nothing is kept between calls, and the printing functions
 * add only the output to the builders' work.
 */
#include "gpu/model_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "gpu/night_draw.h"

namespace vl {

namespace {

using Tally = std::map<uint32_t, Missing>;

// The first use of an id creates its entry with a count of 0. Names go into a set, so an object
// with three items on one texture raises the count by 3 but is named once.
void record(Tally& t, uint32_t id, const DrawItem& item) {
    Missing& m = t[id];
    ++m.item_count;
    m.objects.insert(item.name);
}

void add(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& out, const char* fmt, ...) {
    va_list a, b;
    va_start(a, fmt);
    // Measuring the length uses up the first argument list, so the second pass needs a copy of its
    // own.
    va_copy(b, a);
    const int n = std::vsnprintf(nullptr, 0, fmt, a);
    va_end(a);
    // A negative length is a formatting error and 0 is empty text; both append nothing.
    if (n > 0) {
        // The extra byte takes the terminating zero that vsnprintf writes; the resize below drops
        // it again.
        std::string s(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(s.data(), s.size(), fmt, b);
        s.resize(static_cast<size_t>(n));
        out += s;
    }
    va_end(b);
}

void tally_lines(std::string& out, const char* prefix, const char* kind, const Tally& t) {
    for (const auto& [id, m] : t)
        add(out, "%s %s %08x items %d objects %s\n", prefix, kind, id, m.item_count, m.examples().c_str());
}

size_t count_of(const TextureLib* lib) { return lib ? lib->textures.size() : 0; }
size_t size_of(const std::vector<DrawItem>* items) { return items ? items->size() : 0; }

// Moves p as a point (w = 1) through the column-major matrix and grows the box to hold it. The
// caller starts lo very high and hi very low, so the first point sets both.
void widen(float (&lo)[3], float (&hi)[3], const Mat4& m, const std::array<float, 3>& p) {
    const float q[3] = {m.m[0] * p[0] + m.m[4] * p[1] + m.m[8] * p[2] + m.m[12],
                        m.m[1] * p[0] + m.m[5] * p[1] + m.m[9] * p[2] + m.m[13],
                        m.m[2] * p[0] + m.m[6] * p[1] + m.m[10] * p[2] + m.m[14]};
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], q[k]);
        hi[k] = std::max(hi[k], q[k]);
    }
}

}  // namespace

std::string Missing::examples() const {
    std::string s;
    int n = 0;
    for (const std::string& o : objects) {
        // Tested before a name is added, so the dots appear only when a fourth name exists: three
        // names give "A,B,C", four give "A,B,C,...".
        if (n == 3) {
            s += ",...";
            break;
        }
        if (n) s += ',';
        s += o;
        ++n;
    }
    return s;
}

std::string model_class(const std::string& name) {
    static const char* const kMarks[7] = {"_BGSP", "_EVER_", "_LONG_", "_NEAR_", "_LODM_", "_ROAD_", "_ONRD_"};
    // The order of the marks decides when a name holds two: "A_ROAD_NEAR_1" gives "NEAR", because
    // that mark stands earlier in the list.
    for (const char* mark : kMarks)
        if (name.find(mark) != std::string::npos) return std::string(mark + 1, 4);  // every class is four letters
    return "other";
}

std::string car_report_text(const CarReport& car) {
    Tally missing, runtime, cube;
    int body = 0, untextured = 0;
    // The body must stay at index 0, since the paint test below applies to that list alone.
    const std::pair<const std::vector<DrawItem>*, const TextureLib*> lists[5] = {
        {car.body, car.body_lib},    {car.tyres[0], car.tyre_lib}, {car.rims[0], car.rim_lib},
        {car.tyres[1], car.tyre_lib}, {car.rims[1], car.rim_lib}};
    for (int l = 0; l < 5; ++l) {
        if (!lists[l].first) continue;
        for (const DrawItem& item : *lists[l].first) {
            const NudMaterial& m = item.material;
            if (m.textures.empty()) {
                ++untextured;
                continue;
            }
            const uint32_t id = m.textures[0].id;
            // Has to come before the library lookup, or a paint id the library does not hold would
            // be listed as a runtime texture.
            if (l == 0 && (id == 0 || id == 4) && (m.flags & 0xFFFF) == 0) {
                ++body;  // the paint the car composes itself
                continue;
            }
            // Without a library no id is found, so each reference ends up in one of the two
            // tallies below.
            const GpuTexture* t = lists[l].second ? lists[l].second->get(id) : nullptr;
            if (t) {
                if (t->cube) record(cube, id, item);
            } else {
                // The id alone picks the tally: 0xFFFF goes to runtime-tex, 0x10000 to
                // missing-tex.
                record(id >= 0x10000 ? missing : runtime, id, item);
            }
        }
    }
    int wheels = 0;
    // A wheel whose x and z are both 0 counts as not placed, whatever its y.
    for (const Vec3& w : car.wheels)
        if (w.x != 0 || w.z != 0) ++wheels;

    std::string out;
    add(out,
        "qa car %s aero %d colour %d bonnet %d: items %zu body %d untextured %d tire %zu/%zu rim %zu/%zu wheels %d "
        "tex %zu aero-tex %zu change-tex %zu vinyl-tex %zu tire-tex %zu rim-tex %zu colour %s env_param %s\n",
        car.car.c_str(), car.aero, car.colour, car.bonnet, size_of(car.body), body, untextured, size_of(car.tyres[0]),
        size_of(car.tyres[1]), size_of(car.rims[0]), size_of(car.rims[1]), wheels, count_of(car.body_lib),
        count_of(car.aero_lib), count_of(car.change_lib), count_of(car.vinyl_lib), count_of(car.tyre_lib),
        count_of(car.rim_lib), car.colour_read ? "ok" : "missing", car.shader_params_read ? "ok" : "default");
    tally_lines(out, "qa car", "missing-tex", missing);
    tally_lines(out, "qa car", "runtime-tex", runtime);
    tally_lines(out, "qa car", "cube-in-2d-slot", cube);
    return out;
}

void car_qa_report(const CarReport& car) {
    // Standard output is buffered when it goes to a file or pipe; the flush gets the lines out
    // even if the process later ends abruptly.
    std::fputs(car_report_text(car).c_str(), stdout);
    std::fflush(stdout);
}

std::string course_report_text(const CourseReport& course) {
    struct Flag {
        int item_count = 0, ref = 0, night = 0;
        std::set<int> blends;
        int tex_min = 99, tex_max = 0;
        std::string example;
    };
    std::map<uint32_t, Flag> flags;
    std::map<std::string, int> classes;
    Tally missing, no_cube, cube;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    int untextured = 0;

    for (const CourseReportItem& ci : course.items) {
        if (!ci.item) continue;
        const DrawItem& item = *ci.item;
        const NudMaterial& m = item.material;
        const int refs = static_cast<int>(m.textures.size());
        Flag& f = flags[m.flags];
        ++f.item_count;
        if (ci.night_kind == 0) f.ref += ci.reflect ? 1 : 0;
        f.night = ci.night_kind;
        f.blends.insert(ci.blend);
        f.tex_min = std::min(f.tex_min, refs);
        f.tex_max = std::max(f.tex_max, refs);
        if (f.example.empty()) f.example = item.name;
        ++classes[ci.sky ? "BGSP" : model_class(item.name)];
        // Sky items are counted as class BGSP whatever their name, and stay out of the bounds,
        // which would otherwise tell the size of the sky.
        if (!ci.sky) {
            widen(lo, hi, ci.world, item.box_min);
            widen(lo, hi, ci.world, item.box_max);
        }
        // Flags, classes and bounds have been updated by now, so an untextured item still shows in
        // them.
        if (refs == 0) {
            ++untextured;
            continue;
        }
        // The index must lie within the material's textures; the callers below check that. Without
        // a library the answer is null and the texture counts as missing.
        auto find = [&](int i) { return course.lib ? course.lib->get(m.textures[size_t(i)].id) : nullptr; };
        if (ci.night_kind != 0) {
            // c is the one slot that should hold a cube map. With c = 2, a flat texture in slot 2
            // goes to no-cube and a cube in slot 0 to cube-in-2d-slot. A negative c matches no
            // slot, so then a cube is out of place wherever it is.
            const int c = night_cube_index(ci.night_kind, (m.flags >> 28) == 1);
            for (int i = 0; i < refs; ++i) {
                const GpuTexture* t = find(i);
                const uint32_t id = m.textures[size_t(i)].id;
                if (!t) record(missing, id, item);
                else if (i == c && !t->cube) record(no_cube, id, item);
                else if (i != c && t->cube) record(cube, id, item);
            }
            // The cube slot lies past the last texture, as with c = 3 and two textures. There is
            // no id to name, so 0 stands for it.
            if (c >= 0 && c >= refs) record(no_cube, 0, item);
        } else {
            // The mask slot matters only to reflecting items; -1 makes the loop pass over it.
            const int slots[4] = {ci.base_slot, ci.glow_slot, ci.layer_slot, ci.reflect ? ci.mask_slot : -1};
            for (int s : slots) {
                if (s < 0 || s >= refs) continue;
                const GpuTexture* t = find(s);
                const uint32_t id = m.textures[size_t(s)].id;
                if (!t) record(missing, id, item);
                else if (t->cube) record(cube, id, item);
            }
            if (ci.reflect && ci.cube_slot < 0) record(no_cube, refs >= 3 ? m.textures[2].id : 0, item);
        }
    }

    int missing_items = 0;
    // Counts per id are summed, so an item that lacks two different textures counts twice here.
    for (const auto& [id, t] : missing) missing_items += t.item_count;
    std::string out;
    add(out, "qa course %s: items %zu textures %zu untextured %d missing-tex %zu (items %d) no-cube %zu "
             "cube-in-2d-slot %zu\n",
        course.stage.c_str(), course.items.size(), count_of(course.lib), untextured, missing.size(), missing_items,
        no_cube.size(), cube.size());
    add(out, "qa course loadlist-renamed %d (models whose HIDECLIP name differs from the NUD object name)\n",
        course.loadlist_renames);
    // With no items but sky the starting values are printed, the low ones above the high ones.
    add(out, "qa course bounds %.1f %.1f %.1f %.1f %.1f %.1f\n", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    for (const auto& [cls, n] : classes) add(out, "qa course class %s %d\n", cls.c_str(), n);
    for (const auto& [flag, f] : flags) {
        std::string blends;
        for (int b : f.blends) blends += (blends.empty() ? "" : "/") + std::to_string(b);
        add(out, "qa course flag %08x items %d ref %d night %d blend %s tex %d-%d example %s\n", flag, f.item_count,
            f.ref, f.night, blends.c_str(), f.tex_min, f.tex_max, f.example.c_str());
    }
    tally_lines(out, "qa course", "missing-tex", missing);
    tally_lines(out, "qa course", "no-cube", no_cube);
    tally_lines(out, "qa course", "cube-in-2d-slot", cube);
    return out;
}

void course_qa_report(const CourseReport& course) {
    std::fputs(course_report_text(course).c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace vl
