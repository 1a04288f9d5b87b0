// The story screens: the story select (a chapter of the current division), the episode select (one of the
// chapter's five episodes), both on one 20-second countdown; the tips screen that shows the episode while
// the race side prepares it and then asks for the race; and the one-page tutorials of story and time attack.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_tables.h"
#include "audio/sys_sound.h"
#include "base/paths.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "flow/card/card_in.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/pointer_targets.h"
#include "flow/driver/screen_registry.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "screens/screen_kit.h"
#include "screens/modes/story_state.h"
#include "flow/card/story_tables.h"

namespace vl {
namespace {

// Drives these menu pages by a frame count: each tick loads layouts on fixed early frames, starts
// their in-animation, takes input, and returns the next screen's name once a leave counter has run
// out. The selected chapter, episode and remaining time live in story_mode(), so they outlast the
// screen objects, while card progress is read afresh each tick through StoryProgress. The choice
// travels on as the absolute index 20 * division + 5 * chapter + episode, from which the tips
// screen finds its texts, picture and event folder. Where a layout fails to load, fallbacks keep
// the screens moving.
int seconds_of(int frames) { return (frames + 59) / 60; }

// Starts the out-animation on the loaded layers only, so a layout that failed to load is passed
// over when a screen leaves.
void out_all(std::initializer_list<MenuLayer*> layers) {
    for (MenuLayer* layer : layers)
        if (layer->loaded()) layer->out();
}

std::string full_width_number(int n) { return full_width(std::to_string(n)); }

// Runs the shared countdown one step and shows it.
void run_story_timer(MenuHeader& header) {
    // The timer sits in the shared story state, not in a screen, so episode select goes on from
    // what story select left. It stops at 0, which both choose methods treat as a forced decision.
    StoryMode& s = story_mode();
    if (menu_countdown_runs(header, s.timer_paused) && s.timer > 0) --s.timer;
    // The display rounds up: 1200 frames show 20, 1141 still show 20, 1140 show 19, and 0 appears
    // only when the time is really up.
    header.set("time_countdown00", static_cast<double>(seconds_of(s.timer)));
}

// ------------------------------------------------------------------------------------------ story select

class StorySelectScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_, &header_, &footer_}); }
    bool pointer(FlowPointerMap& map) override;

private:
    void write_all(const StoryProgress& p);
    void choose(Flow& flow, const FlowInput& in, const StoryProgress& p);

    ScreenClock age_;
    int leave_ = -1;
    MenuHeader header_;
    MenuLayer main_;
    MenuFooter footer_;
};

// Pushes the whole view state into the layout at once. It runs after the layout is loaded and
// again after each cursor move, because the cleared and secret marks belong to the selected
// chapter.
void StorySelectScreen::write_all(const StoryProgress& p) {
    const StoryMode& s = story_mode();
    main_.set("storyset_sel00", static_cast<double>(p.division % 5));
    main_.set("difficulty_popup00", p.division != 0 ? 1.0 : 0.0);
    main_.set("sel_select00", static_cast<double>(s.chapter));
    for (int i = 0; i < 5; ++i) {
        const std::string digit(1, static_cast<char>('0' + i));
        main_.set("cleared_select0" + digit, p.cleared(s.chapter, i) ? 1.0 : 0.0);
        main_.set("secret_select0" + digit, p.secret(s.chapter, i) ? 1.0 : 0.0);
    }
    std::string states;
    // Builds one "chapter:icon:all clear," entry per chapter. Chapter k owns bits 5k to 5k+4 of
    // clear_bits, so chapter 2 is read by shifting 10 and counts as clear only when all five bits
    // are set. A chapter is shown as secret when its first episode is; an open, fully cleared
    // chapter 0 gives "0:0:1,".
    for (int k = 0; k < 4; ++k) {
        const bool all_clear = ((p.clear_bits >> (5 * k)) & 0x1Fu) == 0x1Fu;
        states += std::to_string(k) + ":" + (p.secret(k, 0) ? "7" : "0") + ":" + (all_clear ? "1" : "0") + ",";
    }
    main_.set("icon_states", as::Value::string(states));
}

// One step of the open choice. The countdown runs first, then a decision is taken before the
// cursor, so when gas and an arrow come together the chapter under the cursor is the one chosen.
void StorySelectScreen::choose(Flow& flow, const FlowInput& in, const StoryProgress& p) {
    StoryMode& s = story_mode();
    run_story_timer(header_);
    if (key_pressed(in, FlowKey::gas) || s.timer <= 0) {
        // Setting leave_ to 0 closes the choice: tick stops calling this method and starts
        // counting towards the next screen.
        leave_ = 0;
        menu_tone(kToneDecide);
        flow.context.story_chapter = s.chapter;
        std::fprintf(stderr, "flow: frame %d: story chapter %d%s\n", flow.frame, s.chapter,
                     s.timer < 1 ? " (time up)" : "");
        out_all({&main_, &footer_, &header_});
        return;
    }
    int target = s.chapter;
    if (key_pressed(in, FlowKey::right)) {
        // Looks down from chapter 3 for the last one whose first episode is not secret, and falls
        // back to chapter 0. With chapters 2 and 3 secret the result is 1, so the cursor stops
        // there and does not wrap.
        const int highest = !p.secret(3, 0) ? 3 : !p.secret(2, 0) ? 2 : !p.secret(1, 0) ? 1 : 0;
        target = s.chapter < highest ? s.chapter + 1 : highest;
    } else if (key_pressed(in, FlowKey::left)) {
        target = std::max(0, s.chapter - 1);
    }
    // At either end the target equals the current chapter, so neither the layout is rewritten nor
    // the cursor tone played.
    if (target == s.chapter) return;
    s.chapter = target;
    // The old episode belongs to the chapter just left, so it is picked again for the new one
    // before write_all shows the state.
    s.episode = p.first_playable(target);
    write_all(p);
    menu_tone(kToneCursor);
}

// Frame-stepped: shared state is settled on frame 0, the layouts load on frames 0 to 4, the
// animations start on frame 6, and input is taken from frame 7 on. The layers are ticked last,
// after this frame's changes.
std::string StorySelectScreen::tick(Flow& flow, const FlowInput& in) {
    StoryMode& s = story_mode();
    const StoryProgress p = StoryProgress::of(flow.context);
    const int f = age_.age(flow);
    if (f == 0) {
        ensure_story_background(flow, true);
        // Episode select sets keep_timer when the player backs out, so the countdown goes on
        // instead of starting over. Any other entry gets the full time.
        if (!s.keep_timer) {
            s.timer = kStorySelectFrames;
            s.timer_paused = false;
        }
        // The cursor starts on the first of chapters 0 to 2 that is not fully cleared, else on 3.
        // With clear_bits 0x3F, chapter 0 is full and chapter 1 has one clear, so it starts on
        // chapter 1.
        s.chapter = 3;
        for (int k = 0; k < 3; ++k)
            if (((p.clear_bits >> (5 * k)) & 0x1Fu) != 0x1Fu) {
                s.chapter = k;
                break;
            }
        s.episode = p.first_playable(s.chapter);
        // The request to keep the time holds for one entry only; left set, it would also carry an
        // old countdown into a later visit.
        s.keep_timer = false;
        footer_.load(20);
        audio::sys_sound().bgm(1, 1000);
    }
    if (f == 3) header_.load(20);
    // The values are written only if the layout loaded, and two frames before its in-animation
    // starts, so it appears with the right state.
    if (f == 4 && main_.load("DRIVE/story_mode/B061_02_STORY_SEL00", 10)) write_all(p);
    if (f == 5) header_.set("out_anime_type", 0.0);
    if (f == 6) {
        main_.in();
        header_.set("time_countdown00", static_cast<double>(seconds_of(s.timer)));
        header_.in(41, 0, 1);
        footer_.in(4, {1, 2});
    }
    // Without its layout the screen never hears the in-animation end: the countdown then runs at once.
    const bool ready = layer_flag(main_, "get_scene_flag_in") || !main_.loaded();
    if (f >= 7 && leave_ < 0 && ready) choose(flow, in, p);

    std::string next;
    // The comparison uses the value before the increment. A decision in this tick counts as 0, so
    // the name is returned 42 ticks later, and just once; until then the layers keep ticking
    // through their out-animations.
    if (leave_ >= 0 && leave_++ == 42) next = "episode_select";
    header_.tick();
    footer_.tick();
    main_.tick();
    return next;
}

bool StorySelectScreen::pointer(FlowPointerMap& map) {
    // No pointer targets are offered before the in-animation has ended or once the screen is
    // leaving, the spans in which choose does not run either.
    if (leave_ >= 0 || !main_.loaded() || !layer_flag(main_, "get_scene_flag_in")) return true;
    map.current = story_mode().chapter;
    map.add_items(main_, 4, 0, "scn00/mc_item%02d/item_bg_pack00", 1.0f);
    map.fit_row();
    return true;
}

// ---------------------------------------------------------------------------------------- episode select

class EpisodeSelectScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_, &header_, &footer_}); }
    bool pointer(FlowPointerMap& map) override;
    bool has_back() const override { return true; }

private:
    void write_all(const StoryProgress& p);
    void choose(Flow& flow, const FlowInput& in, const StoryProgress& p);
    static int last_before_secret(const StoryProgress& p);
    std::string next_screen(const FlowContext& ctx) const;

    ScreenClock age_;
    // Counts ticks since the decision; -1 means the choice is still open.
    int leave_ = -1;
    // Written to the layout as get_scene_back: 1 when leaving by brake, 0 otherwise.
    int back_value_ = 0;
    // Latched once the in-animation has ended, so the choice stays open even if the layout's flag
    // changes later.
    bool in_done_ = false;
    bool going_back_ = false;
    MenuHeader header_;
    MenuLayer main_;
    MenuFooter footer_;
};

// Gives the right-hand limit of the cursor: the episode before the first secret one. With episode
// 3 secret it is 2; with none secret it is 4; if episode 0 is itself secret the limit is held at
// 0.
int EpisodeSelectScreen::last_before_secret(const StoryProgress& p) {
    const int chapter = story_mode().chapter;
    for (int k = 0; k < 5; ++k)
        if (p.secret(chapter, k)) return std::max(0, k - 1);
    return 4;
}

void EpisodeSelectScreen::write_all(const StoryProgress& p) {
    const StoryMode& s = story_mode();
    // Absolute index of the chapter's first episode: a division spans 20 episodes, four chapters
    // of five. Division 1, chapter 2 starts at 30.
    const int b = 20 * p.division + 5 * s.chapter;
    main_.set("sel_select00", static_cast<double>(s.episode));
    std::string states;
    for (int i = 0; i < 5; ++i) {
        const bool secret = p.secret(s.chapter, i);
        // Each entry has four fields, "episode:icon:cleared:secret,". An open, cleared episode 1
        // gives "1:0:1:0," and a secret, uncleared episode 4 gives "4:7:0:1,".
        states += std::to_string(i) + ":" + (secret ? "7" : "0") + ":" + (p.cleared(s.chapter, i) ? "1" : "0") + ":" +
                  (secret ? "1" : "0") + ",";
    }
    main_.set("icon_states", as::Value::string(states));
    main_.set("get_scene_back", static_cast<double>(back_value_));
    // The divisions repeat in groups of five here, four chapters each: division 6 with chapter 2
    // selects 2 + 4 * 1 = 6, the same as division 1.
    main_.set("level_select00", static_cast<double>(s.chapter + 4 * (p.division % 5)));
    main_.set_text("ramp_name00", msgdb(story_stage_ramp_key(story_episode_stage(b + s.episode))));
    for (int i = 0; i < 5; ++i)
        main_.set_text("episode_name0" + std::string(1, static_cast<char>('0' + i)),
                       msgdb("B061_7_4", {full_width_number(story_episode_wrap(b + i) + 1)}));
}

// Gas or an expired countdown is handled before brake, so at time up the episode is taken even if
// brake is pressed in that tick. It follows that a player who backs out has at least one frame
// left on the timer.
void EpisodeSelectScreen::choose(Flow& flow, const FlowInput& in, const StoryProgress& p) {
    StoryMode& s = story_mode();
    FlowContext& ctx = flow.context;
    run_story_timer(header_);
    if (key_pressed(in, FlowKey::gas) || s.timer <= 0) {
        leave_ = 0;
        going_back_ = false;
        menu_tone(kToneDecide);
        // The direction has to be in the layout before its out-animation starts, hence this value,
        // then write_all, then out_all.
        back_value_ = 0;
        write_all(p);
        out_all({&main_, &footer_, &header_});
        char number[16];
        // Hands the race side the episode as a three-digit number counted from 1. Division 1,
        // chapter 2, episode 3 is index 33, which becomes "034" where the wrap leaves 33 as it is.
        std::snprintf(number, sizeof number, "%03d", story_episode_wrap(s.episode + 20 * p.division + 5 * s.chapter) + 1);
        ctx.story_episode = number;
        ctx.story_chapter = s.chapter;
        // A negative value means no override, so the tips screen falls back to the episode's own
        // time zone; a choice from an earlier race does not carry over.
        ctx.story_night_override = -1;
        ctx.bgm_override = -1;
        std::fprintf(stderr, "flow: frame %d: episode %s%s\n", flow.frame, number, s.timer < 1 ? " (time up)" : "");
        return;
    }
    if (key_pressed(in, FlowKey::brake)) {
        leave_ = 0;
        going_back_ = true;
        menu_tone(kToneBack);
        back_value_ = 1;
        write_all(p);
        out_all({&main_, &footer_, &header_});
        return;
    }
    // The cursor moves within 0 and the last episode before a secret one, without wrapping.
    // Pressing against an end leaves the target unchanged and makes no sound.
    int target = s.episode;
    const int last = last_before_secret(p);
    if (key_pressed(in, FlowKey::right))
        target = s.episode < last ? s.episode + 1 : last;
    else if (key_pressed(in, FlowKey::left))
        target = std::max(0, s.episode - 1);
    if (target == s.episode) return;
    s.episode = target;
    write_all(p);
    menu_tone(kToneCursor);
}

// A car that has finished the 100 episodes goes to the time zone choice first. Otherwise the
// tuning decides: power 10 and handling 10 make 20 and go straight to the tips, while 11 and 10 go
// to the settings. The selected car must exist, as it is used without a null test.
std::string EpisodeSelectScreen::next_screen(const FlowContext& ctx) const {
    const FlowCar& car = *ctx.selected_car();
    if (car.story.st_completed_100_episodes) return "time_zone";
    // An override of 0 or more replaces the car's own value, so an override of 0 counts as real
    // tuning and not as unset.
    const int power = ctx.tune_power_override >= 0 ? ctx.tune_power_override : car.tune_power;
    const int handling = ctx.tune_handling_override >= 0 ? ctx.tune_handling_override : car.tune_handling;
    return power + handling > 20 ? "setting" : "story_tips";
}

// Relies on story select having left a chapter and a running timer in the shared state: the
// episode is worked out again here, but the countdown is not reset.
std::string EpisodeSelectScreen::tick(Flow& flow, const FlowInput& in) {
    StoryMode& s = story_mode();
    const StoryProgress p = StoryProgress::of(flow.context);
    const int f = age_.age(flow);
    if (f == 0) {
        ensure_story_background(flow, true);
        footer_.load(20);
        s.episode = p.first_playable(s.chapter);
    }
    if (f == 1) header_.load(20);
    if (f == 3) header_.set("out_anime_type", 0.0);
    if (f == 4) main_.load("DRIVE/story_mode/B061_03_EPISODE_SEL00", 10);
    if (f == 6) write_all(p);
    if (f == 7) {
        main_.in();
        footer_.in(5, {1, 3, 2});
        header_.set("title_sub_txt00", p.division > 4 ? 1.0 : 0.0);
        header_.in(42, 0, 1);
    }
    if (f >= 8 && leave_ < 0) {
        // While the in-animation plays, the remaining time is shown but does not run down, so the
        // player loses none of it to the transition.
        if (!in_done_) {
            header_.set("time_countdown00", static_cast<double>(seconds_of(s.timer)));
            // Without its layout nothing reports the in-animation: the choice is then open at once.
            in_done_ = layer_flag(main_, "get_scene_flag_in") || !main_.loaded();
        }
        if (in_done_) choose(flow, in, p);
    }

    std::string next;
    if (leave_ >= 0) {
        // Count 0 is the tick of the decision itself. Going forward leaves at 40 and going back at
        // 42, each by an exact match, so a name is returned once.
        const int count = leave_++;
        if (count == 40 && !going_back_) next = next_screen(flow.context);
        if (count == 42 && going_back_) {
            // Tells story select to keep the remaining time; without it, stepping back and forth
            // would refill the countdown.
            s.keep_timer = true;
            next = "story_select";
        }
    }
    header_.tick();
    footer_.tick();
    main_.tick();
    return next;
}

bool EpisodeSelectScreen::pointer(FlowPointerMap& map) {
    // in_done_ is the same condition that opens choose, so targets exist only while a selection
    // would be accepted.
    if (leave_ >= 0 || !in_done_) return true;
    map.current = story_mode().episode;
    map.add_items(main_, 5, 0, "scn00/mc_item%02d/mc_item_bg00", 1.0f);
    return true;
}

// ------------------------------------------------------------------------------------------------- tips

// Tips pictures stay for the whole run, by episode index.
std::map<int, std::array<GpuTexture, 3>>& tips_pictures() {
    static std::map<int, std::array<GpuTexture, 3>> cache;
    return cache;
}

// The folder of the episode's front event scene: "ESeries_<course>" or "ESeries_<course>A", the first
// holding the camera and at least one car track; empty for none.
std::string front_event_dir(const std::string& course) {
    // The plain name is tried before the one with the "A". For "034" that means ESeries_034, then
    // ESeries_034A. A folder without camera data is dropped at once, and a single one of the four
    // car tracks is enough to accept it.
    for (const std::string& name : {course, course + "A"}) {
        const std::string dir = game_root() + "/data_jp/scene/ESeries_" + name + "/FrontEvent";
        if (!is_file(dir + "/CamData.EES")) continue;
        for (int k = 0; k < 4; ++k)
            if (is_file(dir + "/CarData" + std::to_string(k) + ".EES")) return dir;
    }
    return {};
}

// The message lines of the episode's tips: from the line after the previous episode's end key (episode 0:
// "drive_story_2_0") up to the episode's own end key, both included.
std::vector<std::string> tips_lines(int episode) {
    char end_key[32];
    std::snprintf(end_key, sizeof end_key, "drive_story_TipsEnd%02d", episode);
    // The range rests on the order of the message table, as only the end of each episode is marked
    // by a key. Episode 3 runs from the line after drive_story_TipsEnd02 up to
    // drive_story_TipsEnd03.
    int first = -1;
    if (episode == 0) {
        first = msgdb_index("drive_story_2_0");
    } else {
        char previous[32];
        std::snprintf(previous, sizeof previous, "drive_story_TipsEnd%02d", episode - 1);
        const int at = msgdb_index(previous);
        first = at < 0 ? -1 : at + 1;
    }
    const int last = msgdb_index(end_key);
    std::vector<std::string> lines;
    // A missing key or a reversed range gives no lines at all rather than part of another
    // episode's text.
    if (first < 0 || last < 0 || last < first) return lines;
    for (int n = first; n <= last; ++n) lines.push_back(msgdb_at(n));
    return lines;
}

class TipsScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override {
        // event_state_ follows ctx.event_request. This screen writes only 0 or 1 there, so 2 comes
        // from the other side of the exchange; from then on the first layout is no longer listed.
        if (event_state_ == 2)
            list_loaded(list, {&tips01_});
        else
            list_loaded(list, {&tips00_, &tips01_});
    }

private:
    void fill(const FlowContext& ctx, int episode, const StoryProgress& p);
    void put_picture(int episode);
    // Gives an empty path outside event mode, and tick reads an empty path as going to the race
    // without a scene.
    std::string event_dir(const FlowContext& ctx) const {
        return ctx.event_mode ? front_event_dir(ctx.story_episode) : std::string();
    }

    ScreenClock age_;
    bool started_ = false;
    // The frame on which the second layout raised its background flag, or -1 until then. It makes
    // that step happen once and is the origin for event_offset.
    int background_frame_ = -1;
    int event_state_ = 0;
    MenuLayer tips00_, tips01_;
};

void TipsScreen::fill(const FlowContext& ctx, int episode, const StoryProgress& p) {
    const std::vector<std::string> lines = tips_lines(episode);
    // An override of 0 or more wins, with 0 meaning day; otherwise time zone 1 of the episode
    // table means night. The layout counts the other way round, so night is written as 0.
    const bool night = ctx.story_night_override >= 0 ? ctx.story_night_override != 0
                                                     : story_episode_time_zone(episode) == 1;
    const int bgm = ctx.race_bgm_id();
    tips00_.set("time_zone", night ? 0.0 : 1.0);
    tips00_.set("sound_track_id", static_cast<double>(audio::sound_track_id(bgm)));
    tips00_.set("get_win_num00", static_cast<double>(std::min(ctx.selected_car()->story.st_consecutive_wins, 99999)));
    tips00_.set("tpx_strng_num", static_cast<double>(lines.size()));
    tips00_.set("tips_text_type", 1.0);
    tips00_.set("loadwait00loading", 1.0);
    tips00_.set("title_txt00", p.division > 4 ? 1.0 : 0.0);
    // The layout fields used are tips1_tx_00 to tips1_tx_12, so lines after the thirteenth are not
    // written.
    for (size_t i = 0; i < lines.size() && i < 13; ++i) {
        char field[16];
        std::snprintf(field, sizeof field, "tips1_tx_%02zu", i);
        tips00_.set_text(field, lines[i]);
    }
    // Episode names are reached by offset from the first name's index, so they must stay
    // consecutive in the message table. Without that first key only the episode number is shown.
    const int name_at = msgdb_index("B061_8_0");
    tips00_.set_text("stx_epsd_name00", msgdb("B061_7_4", {full_width_number(episode + 1)}) + "\xE3\x80\x80" +
                                            (name_at < 0 ? std::string() : msgdb_at(name_at + episode)));
    // Five divisions make one lap: divisions 0 to 4 show 1, and division 7 shows 2.
    tips00_.set_text("stx_epsd_lap_num00", msgdb("B051_19_15", {full_width_number(p.division / 5 + 1)}));
    tips00_.set_text("text_song_name",
                     bgm < 0 || bgm == audio::kBgmNone ? std::string(" ") : "\xE2\x99\xAA" + audio::bgm_title(bgm));
}

// Puts the episode's three textures into the two tips layouts, so both must be loaded before the
// call. File numbers count from 1: episode 0 reads EpisodeTips_001.
void TipsScreen::put_picture(int episode) {
    char path[96];
    std::snprintf(path, sizeof path, "/data_jp/menu/raceTex/Story/EpisodeTips_%03d/EpisodeTips_%03d.nut", episode + 1,
                  episode + 1);
    auto& cache = tips_pictures();
    auto it = cache.find(episode);
    if (it == cache.end()) {
        std::vector<NutFile> nut;
        // A file with fewer than three textures is refused, since all three are indexed below. A
        // failure is not cached, so the next visit tries the file again.
        if (!nut_load_all(game_root() + path, nut) || nut.empty() || nut[0].textures.size() < 3) {
            std::fprintf(stderr, "flow: no tips picture %s\n", path);
            return;
        }
        const GpuKeep keep;
        std::array<GpuTexture, 3> textures;
        for (int i = 0; i < 3; ++i) textures[i] = make_texture(nut[0].textures[i]);
        it = cache.emplace(episode, textures).first;
    }
    // The first two textures belong to the first layout and the third to the second. The chain
    // stops at the first atlas that cannot be replaced.
    const bool all = tips00_.replace_atlas("b061_04_tips_bg_img000.tga", it->second[0]) &&
                     tips00_.replace_atlas("b061_04_tips_area_txt000.tga", it->second[1]) &&
                     tips01_.replace_atlas("b061_04_tips_line_dummy00.tga", it->second[2]);
    if (!all) std::fprintf(stderr, "flow: the tips layouts lack an atlas for %s\n", path);
}

// A fixed timeline: the first layout comes in at 5 and goes out at 666, the second comes in at 635
// and goes out at 935. Input is ignored, so the page cannot be cut short.
std::string TipsScreen::tick(Flow& flow, const FlowInput&) {
    FlowContext& ctx = flow.context;
    const StoryProgress p = StoryProgress::of(ctx);
    const StoryMode& s = story_mode();
    const int episode = story_episode_wrap(s.episode + 20 * p.division + 5 * s.chapter);
    const int f = age_.age(flow);
    if (f == 0) {
        ensure_story_background(flow, true);
        if (flow.net_icon_layer) flow.net_icon_layer->out();
    }
    if (f == 4) {
        if (tips00_.load("DRIVE/story_mode/B061_04_TIPS00", 10)) fill(ctx, episode, p);
        tips01_.load("DRIVE/story_mode/B061_04_TIPS01", 11);
        put_picture(episode);
    }
    if (f == 5) {
        // Called on the first frame after the layouts are loaded, which gives the race side the
        // whole length of the tips to prepare. The hook is optional.
        if (flow.preload_hook) flow.preload_hook(ctx, "", {}, "");
        tips00_.in();
    }
    if (f == 635) tips01_.in();
    if (f == 666) tips00_.out();
    if (f == 935) tips01_.out();
    // Taken only the first time the flag is seen. An event scene is requested with 1 if its folder
    // was found; otherwise the request stays 0 and only the race music starts, one tick later.
    if (background_frame_ < 0 && tips01_.loaded() && layer_flag(tips01_, "tipsbg_flag")) {
        background_frame_ = f;
        std::fprintf(stderr, "flow: frame %d: TIPS01 tipsbg_flag: the race sequence starts (t %d)\n", flow.frame, f);
        ctx.event_path = event_dir(ctx);
        ctx.event_offset = 0;
        ctx.event_request = ctx.event_path.empty() ? 0 : 1;
    }
    if (background_frame_ >= 0 && f == background_frame_ + 1) audio::sys_sound().bgm(ctx.race_bgm_id(), 50);
    event_state_ = ctx.event_request;
    tips00_.tick();
    tips01_.tick();

    // From frame 935 on, the end of the out-animation closes the screen. Frame 995 does so in any
    // case, so a missing layout cannot hold up the race, and started_ lets the race be asked for
    // once.
    if (f < 935 || started_ || !(layer_flag(tips01_, "get_scene_flag_out") || f >= 995)) return {};
    started_ = true;
    // Looked up again because the background flag may never have come. The offset tells how many
    // ticks have passed since it did: flag at 700 and end at 960 give 260, and no flag gives 0.
    ctx.event_path = event_dir(ctx);
    ctx.event_offset = background_frame_ >= 0 ? f - background_frame_ : 0;
    const bool scene = !ctx.event_path.empty();
    std::fprintf(stderr, "flow: frame %d: story episode %s, the race%s\n", flow.frame, ctx.story_episode.c_str(),
                 scene ? " (its event scene first)" : "");
    return scene ? kFlowRaceCut : kFlowRace;
}

// -------------------------------------------------------------------------------------------- tutorials

class TutorialScreen : public FlowScreen {
public:
    TutorialScreen(const char* layout, int tutorial, int bgm, const char* next)
        : layout_name_(layout), tutorial_(tutorial), bgm_(bgm), next_(next) {}
    void enter(Flow&) override {
        audio::sys_sound().bgm(bgm_, 1000);
        layout_.load(layout_name_, 10);
    }
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&layout_}); }

private:
    std::string layout_name_;
    int tutorial_;
    int bgm_;
    std::string next_;
    int confirm_frame_ = -1;
    ScreenClock age_;
    MenuLayer layout_;
};

std::string TutorialScreen::tick(Flow& flow, const FlowInput& in) {
    const int f = age_.age(flow);
    // Without a layout there is nothing to confirm: the screen moves on at its second tick and
    // does not record the tutorial as seen.
    if (!layout_.loaded()) return f == 0 ? std::string() : next_;
    if (f == 1) layout_.in();
    std::string next;
    if (f >= 3 && confirm_frame_ < 0) {
        const bool gas = key_pressed(in, FlowKey::gas);
        // The page is confirmed by gas or by reaching its own end; only gas plays the decide tone.
        if (gas || layer_flag(layout_, "get_scene_flag_out")) {
            if (gas) menu_tone(kToneDecide);
            layout_.out();
            confirm_frame_ = f;
            std::vector<int32_t>& seen = flow.context.card.confirmed_tutorials;
            // The list belongs to the card and is checked first, so repeating a tutorial does not
            // add its number twice.
            if (!tutorial_confirmed(flow.context, tutorial_)) seen.push_back(tutorial_);
            std::fprintf(stderr, "flow: tutorial %d confirmed (%s)\n", tutorial_, gas ? "gas" : "its end");
        }
    } else if (confirm_frame_ >= 0 && (layer_flag(layout_, "get_scene_flag_out") || f - confirm_frame_ > 90)) {
        next = next_;
    }
    layout_.tick();
    return next;
}

// These objects register the screens while the program starts. Each factory builds a new screen,
// so the counters and latches begin from their initial values; the names must match the strings
// returned by the tick methods.
const FlowScreenRegistrar g_story_select("story_select", [] { return std::make_unique<StorySelectScreen>(); });
const FlowScreenRegistrar g_episode_select("episode_select", [] { return std::make_unique<EpisodeSelectScreen>(); });
const FlowScreenRegistrar g_story_tips("story_tips", [] { return std::make_unique<TipsScreen>(); });
const FlowScreenRegistrar g_story_tutorial("story_tutorial", [] {
    return std::make_unique<TutorialScreen>("DRIVE/story_mode/B061_01_TUTORIAL", 0, 1, "story_select");
});
const FlowScreenRegistrar g_ta_tutorial("ta_tutorial", [] {
    return std::make_unique<TutorialScreen>("DRIVE/time_attack/B081_09_TUTORIAL", 1, 3, "ta_course");
});

}  // namespace
}  // namespace vl
