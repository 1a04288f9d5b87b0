// Section streaming: reading ahead, adding a section's models, revealing new models a few entries per
// picture, dropping sections and freeing their buffers a few entries per picture, and the per-view
// decision which items are shown.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "base/switches.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "data/workers.h"
#include "stage/stage_areas.h"
#include "gpu/prefetch.h"
#include "models/course.h"
#include "data/prof_sinks.h"

namespace vl {

namespace {

bool load_log() { return switch_set("VL_LOAD_LOG"); }

bool has(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The two LOAD_SPEED values of RelatedSection.lua (5 each when missing); an environment value replaces one.
int load_speed(const char* env, size_t which) {
    // A variable that is set wins even when it holds no number, since atoi then gives 0. Negative
    // values pass through as well; the code that uses the speeds clamps or tests them.
    if (const char* v = std::getenv(env)) return std::atoi(v);
    const std::vector<float> block =
        read_lua_block(game_root() + "/data/course/parameter/relation/RelatedSection.lua", "LOAD_SPEED");
    // A block with a single number still serves the first speed, while the second falls back to 5.
    if (block.size() <= which) return 5;
    const float f = block[which];
    // Truncated toward zero; a value no int holds is no speed.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return 5;
    return static_cast<int>(f);
}

}  // namespace

// For stage S, area A and section 12 the file name is S_A_SECT12.bin; the number is not padded.
// prefetch_stage spells out the same pattern, so the two have to change together.
std::string Course::section_file(int n, const std::string& area) const {
    return game_root() + "/data/course/stage/" + stage + "/" + area + "/model/bin/" + stage + "_" + area + "_SECT" +
           std::to_string(n) + ".bin";
}

// Works from its stage argument, which hides the member of that name, so it can read ahead for a
// stage other than the loaded one. That is also why it builds the model paths itself instead of
// calling section_file. Without workers it does nothing.
void Course::prefetch_stage(const std::string& stage, const std::vector<int>& sections) {
    if (worker_count() == 0 || stage.empty()) return;
    const std::string f = game_root() + "/data/course/stage/" + stage + "/";
    prefetch_textures(files_in(f + "COMMON/model/nut", ".nut"));
    prefetch_draw_items(files_in(f + "COMMON/model/bin", ".bin"), course_keep);
    std::vector<std::string> seen, textures, models;
    for (int n : sections) {
        const std::string a = area_of_section(stage, n);
        if (a.empty()) continue;
        // Two sections of one area share its textures, so the folder is listed once while each
        // section still adds its own model file.
        if (std::find(seen.begin(), seen.end(), a) == seen.end()) {
            seen.push_back(a);
            for (std::string& p : files_in(f + a + "/model/nut", ".nut")) textures.push_back(std::move(p));
        }
        models.push_back(f + a + "/model/bin/" + stage + "_" + a + "_SECT" + std::to_string(n) + ".bin");
    }
    prefetch_textures(textures);
    prefetch_draw_items(models, course_keep);
}

// Like prefetch_stage, but for the stage already in use: loaded sections are skipped, and starting
// the known list from the areas in use keeps their textures from being asked for again. Without
// workers the files themselves are read ahead, and force is handed on to that call.
void Course::prefetch_sections(const std::vector<int>& sections, bool force) {
    std::vector<std::string> known = areas, textures, models;
    const std::string f = game_root() + "/data/course/stage/" + stage + "/";
    for (int n : sections) {
        if (has(loaded, n)) continue;
        const std::string a = area_of_section(stage, n);
        if (a.empty()) continue;
        if (std::find(known.begin(), known.end(), a) == known.end()) {
            known.push_back(a);
            for (std::string& p : files_in(f + a + "/model/nut", ".nut")) textures.push_back(std::move(p));
        }
        models.push_back(section_file(n, a));
    }
    const bool workers = worker_count() > 0;
    if (!textures.empty()) {
        if (workers) prefetch_textures(textures);
        else prefetch_files(textures, force);
    }
    if (!models.empty()) {
        prefetch_draw_items(models, course_keep);
        if (!workers) prefetch_files(models, force);
    }
}

void Course::prefetch_models(const std::vector<std::string>& paths) {
    if (worker_count() > 0 && !paths.empty()) prefetch_draw_items(paths, course_keep);
}

// Gives true for a section already loaded, and false when it has no area or its file added no
// main-pass item. With a positive create_speed the new models start hidden and wait in pending
// until step_loading reveals them; otherwise their ready flags stay as add_models left them.
bool Course::load_section(int n) {
    if (has(loaded, n)) return true;
    const std::string area = area_of_section(stage, n);
    if (area.empty()) return false;
    const std::string label = std::to_string(n);
    prof::LoadScope scope("course section", label.c_str());
    // Marked before the models are read, so a section whose file yields nothing also counts as
    // loaded and is not tried again until release_sections drops it.
    loaded.push_back(n);
    use_area(area);
    // Everything from these positions on is new, which relies on add_models appending at the end
    // of both lists.
    const size_t item_count = items.size(), side_count = side_items.size();
    add_models(section_file(n, area), pivot_of(area), n, nullptr);
    if (item_count > 0) fix_cube_slots(item_count);
    if (create_speed > 0) {
        std::vector<uint32_t> entries;
        for (size_t i = item_count; i < items.size(); ++i) {
            items[i].ready = false;
            entries.push_back(items[i].index);
        }
        for (size_t i = side_count; i < side_items.size(); ++i) {
            side_items[i].ready = false;
            entries.push_back(side_items[i].index);
        }
        // Several draw items, main and side, can come from one model entry. Indices 4, 4, 7 become
        // two pending entries, so create_speed counts models and not draw items.
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        for (uint32_t e : entries) pending.emplace_back(n, e);
        if (load_log())
            std::fprintf(stderr, "load: section %d: %zu models queued (%zu pending)\n", n, entries.size(),
                         pending.size());
    }
    return items.size() > item_count;
}

// Freeing goes first, and a call that frees anything builds nothing. With 12 models released at a
// speed of 5, three calls free 5, 5 and 2, and the fourth starts on pending.
void Course::step_loading() {
    if (!released.empty()) {
        // At least one entry is freed per call, so the queue still drains if the speed drops to 0
        // while entries wait.
        const size_t k = std::min<size_t>(static_cast<size_t>(std::max(1, release_speed)), released.size());
        for (size_t i = 0; i < k; ++i) {
            for (uint32_t id : released.front().buffers) gfx::destroy_buffer(gfx::Buffer{id});
            released.pop_front();
        }
        if (load_log()) std::fprintf(stderr, "load: freed %zu models, %zu queued\n", k, released.size());
        return;
    }
    // The clamp matters because a negative speed cast to size_t would become huge and reveal
    // everything at once. At speed 0 the pending entries stay where they are.
    const size_t k = std::min(pending.size(), static_cast<size_t>(std::max(0, create_speed)));
    if (k == 0) return;
    // Keyed by section and index, so all items of an entry, main and side, turn ready in the same
    // call and no model appears in parts.
    std::set<std::pair<int32_t, uint32_t>> now(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(k));
    for (Item& it : items)
        if (now.count({it.section, it.index})) it.ready = true;
    for (SideItem& it : side_items)
        if (now.count({it.section, it.index})) it.ready = true;
    pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(k));
    if (load_log()) std::fprintf(stderr, "load: built %zu models, %zu pending\n", k, pending.size());
}

// Drops each loaded section that is not in keep, except section 0. Buffer ids go to the released
// queue and step_loading destroys them later, so the items can leave the lists right away. A
// release speed of 0 or less turns dropping off.
void Course::release_sections(const std::vector<int>& keep) {
    if (release_speed <= 0) return;
    std::vector<int32_t> drop;
    for (int32_t s : loaded)
        if (s != 0 && std::find(keep.begin(), keep.end(), s) == keep.end()) drop.push_back(s);
    if (drop.empty()) return;
    const std::set<int32_t> dropped(drop.begin(), drop.end());

    // Finds the queue position of a model entry, so all its buffers end up in one Released record,
    // even when a record from an earlier call still waits. The positions hold because records are
    // just appended during this call.
    std::map<std::pair<int32_t, uint32_t>, size_t> entry_at;
    for (size_t i = 0; i < released.size(); ++i) entry_at.emplace(std::make_pair(released[i].section, released[i].index), i);
    size_t appended = 0;
    auto release = [&](const DrawItem& d, int32_t section, bool ready) {
        // An item that has not been revealed yet skips the queue and its two buffers are destroyed
        // at once.
        if (!ready) {
            gfx::destroy_buffer(d.vertex_buffer);
            gfx::destroy_buffer(d.index_buffer);
            return;
        }
        const auto key = std::make_pair(section, d.index);
        auto it = entry_at.find(key);
        if (it == entry_at.end()) {
            released.push_back(Released{section, d.index, {}});
            it = entry_at.emplace(key, released.size() - 1).first;
            ++appended;
        }
        released[it->second].buffers.push_back(d.vertex_buffer.id);
        released[it->second].buffers.push_back(d.index_buffer.id);
    };
    // Class by class, so that the far and background models go first; unclassed ones last.
    auto in_class = [](int cls, int c) { return c < kCourseClasses ? cls == c : (cls < 0 || cls >= kCourseClasses); };
    // The loop runs one step past the last class; that extra round picks up items whose class is
    // outside the range, such as -1. A record keeps the place of its first item, so later classes
    // of the same model join it there.
    for (int c = 0; c <= kCourseClasses; ++c) {
        for (const Item& it : items)
            if (in_class(it.cls, c) && dropped.count(it.section)) release(it, it.section, it.ready);
        for (const SideItem& it : side_items)
            if (in_class(it.cls, c) && dropped.count(it.section)) release(it, it.section, it.ready);
    }

    // The erasing has to come after the loop above, since the buffer ids are taken from these
    // items and would be lost with them.
    items.erase(std::remove_if(items.begin(), items.end(), [&](const Item& it) { return dropped.count(it.section) != 0; }),
                items.end());
    side_items.erase(std::remove_if(side_items.begin(), side_items.end(),
                                    [&](const SideItem& it) { return dropped.count(it.section) != 0; }),
                     side_items.end());
    // Entries left here would use up create_speed on models that are gone.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const auto& p) { return dropped.count(p.first) != 0; }),
                  pending.end());
    // Once a section is off this list, load_section reads it from its file again.
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [&](int32_t s) { return dropped.count(s) != 0; }),
                 loaded.end());
    if (load_log()) {
        std::string list;
        for (int32_t s : drop) list += " " + std::to_string(s);
        std::fprintf(stderr, "load: released sections%s: %zu models queued (%zu queued)\n", list.c_str(), appended,
                     released.size());
    }
}

// The speed is looked up at the first call and kept for the whole run, so a later change of the
// variable or the table has no effect.
int Course::load_speed_create() {
    static const int speed = load_speed("VL_LOAD_SPEED", 0);
    return speed;
}

int Course::load_speed_release() {
    static const int speed = load_speed("VL_LOAD_RELEASE", 1);
    return speed;
}

// Sets the shown flag of the items. Junction and gimmick items are left untouched in both paths,
// and keep-out items follow keepout_shown alone. Without a ready clip all the others are shown.
void Course::update_view(const Vec3& eye, const Vec3& focus) {
    auto plain = [](const Item& it) { return !it.is_keepout && !it.is_junction && it.gimmick == -1; };
    if (!use_clip || !clip.ready) {
        for (Item& it : items) {
            if (plain(it)) it.shown = true;
            else if (it.is_keepout && !it.is_junction && it.gimmick == -1) it.shown = keepout_shown(it.model, keepout);
        }
        return;
    }
    const bool changed = clip.update(eye, focus);
    clip_updated = true;
    if (changed) {
        if (whole_area) {
            // The lists are copied so that the loops stay valid even if loading a section touches
            // the clip's own ones. Loading comes before the item loop, so new items get their
            // decision in the same call.
            const std::vector<int32_t> rel = clip.related, hid = clip.hidden;
            for (int32_t s : rel) load_section(s);
            for (int32_t s : hid) load_section(s);
        }
        std::fprintf(stderr, "%s\n", clip.describe().c_str());
    }
    static const bool list = switch_set("VL_CLIP_LIST");
    for (Item& it : items) {
        if (it.is_junction || it.gimmick != -1) continue;
        if (it.is_keepout) {
            it.shown = keepout_shown(it.model, keepout);
            continue;
        }
        const bool was = it.shown;
        const char* reason = nullptr;
        // The section rule does not apply to section 0 or while the clip has no current section.
        // With whole_area a section also has to be in the related list: with 3 and 4 related, an
        // item of section 7 is hidden. Sky items skip the distance test below but not this one.
        if (it.section != 0 && clip.current != 0 &&
            (clip.section_hidden(it.section) || (whole_area && !has(clip.related, it.section))))
            reason = "section";
        else if (!it.style.sky &&
                 clip.clipped(it.cls, it.model, Vec3{it.sphere[0], it.sphere[1], it.sphere[2]}, it.sphere[3]))
            reason = "distance/hideclip";
        it.shown = reason == nullptr;
        // Logs an item just when it goes from shown to hidden, so a hidden item does not repeat in
        // each picture.
        if (list && was && reason) {
            // The distance ignores height and is divided by 10 for the log: offsets of 300 and 400
            // print as 50 m. The radius is printed undivided.
            const float dx = it.sphere[0] - eye.x, dz = it.sphere[2] - eye.z;
            std::fprintf(stderr, "clip hides %s (section %d, %s, sphere r %.0f at %.0f m)\n", it.name.c_str(),
                         it.section, reason, double{it.sphere[3]}, double{std::sqrt(dx * dx + dz * dz) / 10});
        }
    }
}

}  // namespace vl
