/*
 * Drives the battle panel and the rival marks of a story race from the record in
 * HudFrameIn::story. story_load fetches rivals, names and textures; story_tick does a first fill
 * once the race runs and afterwards reacts only to changes of a rival's in-battle byte, moving
 * panel and mark together. in_panel is the source: binfo_slots rebuilds the slots from it and
 * binfo_rival_disp writes them to the movie, so the three go in that order.
 */
#include "hud/story_hud.h"

#include <cmath>
#include <cstdio>

#include "base/bytes.h"
#include "data/car_ids.h"
#include "data/folders.h"
#include "data/nut.h"
#include "hud/cutin_text.h"
#include "hud/rival_markers.h"

namespace vl {

namespace {

constexpr const char* kPanel = "B021_05_01_STORY_RACE01";
constexpr const char* kStoryMark = "000_CMN_RACE_RIVALMARK_STORY";
constexpr HudLayerId kMarks[] = {HudLayerId::mark1, HudLayerId::mark2, HudLayerId::mark3};

std::string n_name(const char* prefix, int n, const char* suffix) { return prefix + std::to_string(n) + suffix; }

std::string printf_name(const char* format, int n) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// Every texture of the episode's picture file, in order.
std::vector<GpuTexture> episode_faces(int episode) {
    const std::string e = printf_name("%03d", episode);
    std::vector<NutFile> files;
    std::vector<GpuTexture> out;
    if (!nut_load_all(game_root() + "/data_jp/menu/raceTex/Story/Episode_" + e + "/Episode_" + e + ".nut", files))
        return out;
    // The order decides who gets which face, as story_load gives texture k to rival k. The caller
    // owns the textures and has to destroy them.
    for (const NutFile& f : files)
        for (const NutTexture& t : f.textures) out.push_back(make_texture(t));
    return out;
}

void mark_in(RaceHud& hud, int k, bool settled);

}  // namespace

StoryHudState::~StoryHudState() {
    for (const GpuTexture& t : story_textures)
        if (!t.empty()) destroy_texture(t);
}

StoryHudState& story_hud_state(RaceHud& hud) { return hud.part<StoryHudState>(HudPart::story); }

void story_load(RaceHud& hud) {
    StoryHudState& s = story_hud_state(hud);
    hud.layer(HudLayerId::story_rivals).load(kPanel, &hud.frame);
    for (size_t k = 0; k < 3; ++k) {
        RaceHud::Layer& mark = hud.layer(kMarks[k]);
        if (!mark.load(kStoryMark, &hud.frame)) continue;
        // The three layers load the same movie, so the suffix tells their names apart.
        mark.name += "#" + std::to_string(k);
        mark.movie->use_root_transform = true;
    }
    std::vector<GpuTexture> faces = episode_faces(hud.episode);
    const int p = hud.setup.story_position;
    std::string list;
    for (int k = 0; k < 3; ++k) {
        StoryRival& r = s.story_rivals[size_t(k)];
        r = StoryRival{};
        const char* car_name = story_rival_car(p, k);
        if (!car_name) continue;
        r.present = true;
        r.car_id = car_id_of(car_name);
        if (const char* key = story_rival_name_id(p, k)) r.name = msgdb_message(key);
        list += (list.empty() ? "" : ", ") + std::string(car_name) + " \"" + r.name + "\"";
    }
    // Old textures are released before their entries are overwritten, so loading again does not
    // leak them.
    for (size_t k = 0; k < s.story_textures.size(); ++k) {
        if (!s.story_textures[k].empty()) destroy_texture(s.story_textures[k]);
        s.story_textures[k] = GpuTexture{};
    }
    for (size_t k = 0; k < faces.size(); ++k) {
        if (k < 3)
            s.story_textures[k] = faces[k];
        else
            destroy_texture(faces[k]);  // only the first three show
    }
    for (size_t k = 0; k < 3; ++k) {
        const StoryRival& r = s.story_rivals[k];
        if (!r.present) continue;
        const std::string rel = "texture/logo_s/" + printf_name("cmn_car_logo_s%03d.nut", race_hud_car_logo(r.car_id, 0));
        GpuTexture logo;
        // Without a logo the entry stays empty, and binfo_rival_disp then leaves the atlas picture
        // as it is.
        if (race_hud_load_texture(game_root() + "/data_jp/" + rel, logo))
            s.story_textures[3 + k] = logo;
        else
            std::fprintf(stderr, "hud: story: no car logo %s\n", rel.c_str());
    }
    std::fprintf(stderr, "hud: story rivals: %s (faces: %zu textures)\n", list.empty() ? "none" : list.c_str(),
                 faces.size());
}

void story_read(RaceHud& hud, const uint8_t* record) {
    if (!record) return;
    StoryHudState& s = story_hud_state(hud);
    for (size_t k = 0; k < 3; ++k) {
        s.story_rivals[k].gap = f32_at(record, 4 * k) * 0.001f;
        s.story_rivals[k].in_battle = record[12 + k] != 0;
        s.story_rivals[k].settled = record[15 + k] != 0;
    }
}

// Slots are not packed: with rivals 0 and 2 in the panel they read 0, -1, 2.
void binfo_slots(RaceHud& hud) {
    StoryHudState& s = story_hud_state(hud);
    for (int k = 0; k < 3; ++k) s.binfo_slot_rivals[size_t(k)] = s.story_rivals[size_t(k)].in_panel ? k : -1;
}

void binfo_rival_disp(RaceHud& hud) {
    RaceHud::Layer& panel = hud.layer(HudLayerId::story_rivals);
    if (!panel.loaded()) return;
    StoryHudState& s = story_hud_state(hud);
    for (int slot = 0; slot < 3; ++slot) {
        const int r = s.binfo_slot_rivals[size_t(slot)];
        if (r < 0 || r > 2) continue;
        const int n = slot + 1;
        panel.set(n_name("rv_base", n, ""), r);
        // The movie gets the slot number as car id, and the atlas entry of that number is replaced
        // by the rival's logo: rival 1 in slot 1 sets rv2_car_id to 1 and swaps
        // cmn_car_logo_s001.tga. The face below works the same way.
        panel.set(n_name("rv", n, "_car_id"), slot);
        const GpuTexture& logo = s.story_textures[size_t(3 + r)];
        if (!logo.empty()) panel.renderer.replace_atlas(printf_name("cmn_car_logo_s%03d.tga", slot), logo);
        panel.set(n_name("rv", n, "_chara_id"), slot);
        const GpuTexture& face = s.story_textures[size_t(r)];
        if (!face.empty()) panel.renderer.replace_atlas(printf_name("b021_05_01_chara_img%03d.tga", slot), face);
        panel.movie->texts[n_name("_sc_rv", n, "_chara")] = s.story_rivals[size_t(r)].name;
        if (s.story_rivals[size_t(r)].settled) panel.set(n_name("rv", n, "_dfds_num_pm"), 2);
    }
}

void binfo_enter(RaceHud& hud, int k) {
    StoryHudState& s = story_hud_state(hud);
    ++s.binfo_count;
    // Set before binfo_slots, which derives the slots from it. Slot and rival share an index, so k
    // + 1 names the right clip.
    s.story_rivals[size_t(k)].in_panel = true;
    binfo_slots(hud);
    binfo_rival_disp(hud);
    hud.layer(HudLayerId::story_rivals).set(n_name("race_rvst", k + 1, "_status"), 2);
}

void binfo_leave(RaceHud& hud, int k) {
    StoryHudState& s = story_hud_state(hud);
    --s.binfo_count;
    for (int slot = 0; slot < 3; ++slot) {
        if (s.binfo_slot_rivals[size_t(slot)] != k) continue;
        hud.layer(HudLayerId::story_rivals).set(n_name("race_rvst", slot + 1, "_status"), 3);
        // The flag must fall before binfo_slots runs below, or the rebuild would put the rival
        // back into the slot.
        s.story_rivals[size_t(k)].in_panel = false;
        s.binfo_slot_rivals[size_t(slot)] = -1;
        break;
    }
    binfo_slots(hud);
    binfo_rival_disp(hud);
}

namespace {

// Rivals already in the battle get status 0 and empty slots 1, while binfo_enter uses 2 for a
// later entry. story_read comes before binfo_rival_disp because that reads settled.
void first_fill(RaceHud& hud, StoryHudState& s, const uint8_t* record) {
    s.binfo_count = 0;
    for (size_t k = 0; k < 3; ++k) {
        const bool in = record[12 + k] != 0;
        s.binfo_states[k] = in ? 1 : 0;
        s.story_rivals[k].in_panel = in;
        s.binfo_count += in ? 1 : 0;
    }
    binfo_slots(hud);
    story_read(hud, record);
    RaceHud::Layer& panel = hud.layer(HudLayerId::story_rivals);
    for (int n = 1; n <= 3; ++n)
        panel.set(n_name("race_rvst", n, "_status"), s.binfo_slot_rivals[size_t(n - 1)] < 0 ? 1 : 0);
    binfo_rival_disp(hud);
    for (int k = 0; k < 3; ++k) {
        const int id = k == 0 ? 0 : s.story_rivals[size_t(k)].present ? k : 0;
        marker_story_fill(hud, k, id, s.story_rivals[size_t(k)].settled, s.story_rivals[size_t(k)].in_panel);
    }
    s.binfo_ready = true;
}

// mark_phase and its timer are shared by the three marks, so one rival's entry restarts them for
// all.
void mark_in(RaceHud& hud, int k, bool settled) {
    MarkerState& m = marker_state(hud);
    hud.in_panel[size_t(k)] = true;
    m.marks[size_t(k)].settled = settled;
    m.marks[size_t(k)].state = 1;
    m.mark_phase = 1;
    m.mark_timer = m.mark_limit = 0;
}

void mark_out(RaceHud& hud, int k) {
    hud.in_panel[size_t(k)] = false;
    marker_state(hud).marks[size_t(k)].state = 4;
}

}  // namespace

void story_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race) {
    RaceHud::Layer& panel = hud.layer(HudLayerId::story_rivals);
    if (!panel.loaded()) return;
    StoryHudState& s = story_hud_state(hud);
    if (hud.frame < 2) {
        panel.tick();
        marker_tick(hud, in, race);
        return;
    }
    const int32_t p = hud.play_state;
    if ((p == 1 || p == 2) && in.story) {
        if (!s.binfo_ready) {
            first_fill(hud, s, in.story);
        } else {
            // Only a change of the byte acts: readings 1, 1, 0, 0, 1 give states 1, 1, 3, 3, 2, so
            // one leave and one enter.
            for (int k = 0; k < 3; ++k) {
                const bool on = in.story[12 + k] != 0;
                int32_t& state = s.binfo_states[size_t(k)];
                if ((state == 1 || state == 2) && !on) {
                    state = 3;
                    binfo_leave(hud, k);
                    mark_out(hud, k);
                } else if ((state == 0 || state == 3) && on) {
                    state = 2;
                    binfo_enter(hud, k);
                    // settled is still the value of the last story_read, as this frame's record is
                    // read only after panel.tick below.
                    mark_in(hud, k, s.story_rivals[size_t(k)].settled);
                }
            }
        }
    }
    panel.tick();
    if (race.valid && in.story) {
        story_read(hud, in.story);
        if (!hud.race_over)
            for (int slot = 0; slot < 3; ++slot) {
                const int r = s.binfo_slot_rivals[size_t(slot)];
                // Settled rivals are skipped so that the 2 set by binfo_rival_disp is not
                // overwritten with 0 or 1.
                if (r < 0 || s.story_rivals[size_t(r)].settled) continue;
                const float gap = s.story_rivals[size_t(r)].gap;
                // Distance and sign go separately: a gap of -12.5 sets 12.5 and 1, a gap of 0 sets
                // 0 and 0.
                panel.set(n_name("rv", slot + 1, "_dff_dstn_num"), std::fabs(double(gap)));
                panel.set(n_name("rv", slot + 1, "_dfds_num_pm"), gap >= 0 ? 0 : 1);
            }
        // The tick above ran before the first distances were set; this one lets the movie run with
        // them in the same frame.
        if (!s.binfo_ticked) {
            s.binfo_ticked = true;
            panel.tick();
        }
    }
    marker_tick(hud, in, race);
}

// Clearing binfo_ready makes story_tick do first_fill again, which also rebuilds binfo_count and
// the slots. Names and textures stay loaded.
void story_restart(RaceHud& hud) {
    StoryHudState& s = story_hud_state(hud);
    s.binfo_ready = false;
    for (StoryRival& r : s.story_rivals) r.in_panel = false;
    s.binfo_states = {};
}

}  // namespace vl
