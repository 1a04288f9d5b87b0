// The HUD of one race: the game's "Drive" layout movies laid over the race picture, driven once per logic
// frame by the meter state and the frame's logic records (never by the logic's memory, so a replay shows
// what the live race showed). The core here loads the common layers, ticks them and draws every layer in
// its order; each race kind (time attack, story, rival markers, ghosts, versus, results, cut-ins) plugs its
// own tick steps in through RaceHudHooks and keeps its own state in a slot of the race HUD.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "hud/speedometer.h"
#include "ui/movie_player.h"
#include "ui/ui_renderer.h"

namespace vl {

// What the race session hands the HUD at race start (the camera viewer fills only mode, night, viewer).
// Race kinds (`mode`): 3 story, 4 and 8 versus, 5 time attack, 6 ghost target, 7 phantom.
struct RaceSetup {
    int32_t mode = 0;
    bool night = false;
    int32_t gearbox = 0;         // 0 automatic, else manual
    int32_t ta_stage = 0;        // stages 134 and 135 have 7 sections, all others 4
    int32_t story_position = 0;
    int32_t tune_power = 0, tune_handling = 0;
    int32_t car_id = -1;
    bool viewer = false;         // the camera viewer: no hold, no start cover, no race messages
    int32_t target_id = 0;       // the ghost target (race kind 6)
    std::string target_car;
    std::array<int32_t, 3> rival_ids{};     // phantoms (7) or versus players (4, 8)
    std::array<std::string, 3> rival_cars;  // their car names
    std::array<std::string, 3> rival_names, rival_status, rival_titles;  // titles: two lines split by "\n"
};

// The player's story standing.
struct StoryCard {
    int32_t points = 0;
    int32_t wins = 0;
    bool cleared = false;
};

constexpr int32_t kNoBestTime = 2147483647;

// The time-attack reference times, in milliseconds.
struct TaRecords {
    bool given = false;
    int32_t national_ms = 0, car_ms = 0, best_ms = kNoBestTime;
    std::array<int32_t, 7> section_ms{};
    std::vector<int32_t> national_ranking, car_ranking;

    // A copy when given; else empty, except the built-in record of stage 123.
    TaRecords resolved(int32_t stage) const;
};

// The race values of one logic frame (the kind-12 record, 36 bytes).
struct RaceInfo {
    bool valid = false;
    float countdown = 0;      // seconds of the start countdown still to run
    float remain_time = 0;    // seconds
    float total_time = 0;     // seconds
    float own_remain = 0;     // the player's remaining distance, millimetres
    std::array<float, 3> rival_remain{};
    float revs_timer = 4.0f;  // seconds before a reverse run ends the race
    bool reverse = false;
};
RaceInfo race_info(const uint8_t* payload);

constexpr int kRaceInfoBytes = 36;
constexpr int kPlayerCarHudBytes = 2452;  // a kind-3 record long enough for the HUD's two values

// The race HUD's input of one logic frame: each pointer is the payload of that kind's trace record of the
// frame, null when the frame has none.
struct HudFrameIn {
    struct Mark {
        bool shown = false;
        float x = 0, y = 0, depth = 0;
    };
    const uint8_t* race = nullptr;         // kind 12, 36 bytes
    const uint8_t* sign = nullptr;         // kind 25, 8 bytes: view flag, sign number
    const uint8_t* jct_select = nullptr;   // kind 26, 16 bytes
    const uint8_t* time_attack = nullptr;  // kind 27, 36 bytes
    int32_t play_state = -1;               // kind 10; -1 without a record source
    const uint8_t* result = nullptr;       // kind 19, 32 bytes
    const uint8_t* play_log = nullptr;     // kind 20, 32 bytes
    const uint8_t* story = nullptr;        // kind 29, 20 bytes
    std::array<Mark, 3> rival_marks{};
    const uint8_t* cutin = nullptr;        // kind 30, 48 bytes
    const uint8_t* target = nullptr;       // kind 35, 8 bytes
    const uint8_t* phantom = nullptr;      // kind 36, 16 bytes
    const uint8_t* battle = nullptr;       // kind 39, 16 bytes
    float car_position = std::numeric_limits<float>::quiet_NaN();  // kind 3, bytes 2448-2451
    int32_t hit_car = 32767;                                        // kind 3, bytes 196-199
    int32_t view = -1;                                              // the --hud-view override
};

// The story cut-ins' input of one logic frame.
struct CutInFrame {
    bool on = false;
    float dist = 0;         // the player's distance since the start, millimetres
    float leader = 0;       // the leading car's distance since the start, millimetres
    float goal = 0;         // start to goal, millimetres
    float to_goal = 1e6f;   // metres
    bool ending = false;
    int32_t hit = 0;
};

class RaceHud;

// The layers of a race HUD, in no particular order (drawing has its own).
enum class HudLayerId : int {
    main, shift, distance, time_attack, timeup, story_result, before_finish, race_start, reverse_run,
    story_rivals, mark1, mark2, mark3, ghost1, ghost2, ghost_result, finish, junction, ta_finish, ta_result,
    count
};

// The slots of the race kinds' own state (see RaceHud::part).
enum class HudPart : int { time_attack, story, markers, ghost, versus, story_result, ghost_result, cutins, count };

// The race kinds' steps, each set by its owner at start-up (install_race_hud_parts) and called by the core
// where the Parts' order puts it. Every hook may be empty.
struct RaceHudHooks {
    using Step = std::function<void(RaceHud&)>;
    using Tick = std::function<void(RaceHud&, const MeterState&, const HudFrameIn&, const RaceInfo&)>;
    using Draw = std::function<void(RaceHud&, const RenderTarget&)>;

    Step ta_derive;         // init step 1: the time-attack HUD's derived values
    Step story_load;        // init step 10, race kind 3: the story layers
    Step ghost_load;        // init step 10, race kinds 4, 6, 7, 8: the ghost and versus layers
    Step fixed_globals;     // after the core's fixed globals: the race kinds' own
    Step reset;             // play state 0 or 1: the race kinds' end state cleared
    Step restart;           // RaceHud::restart: markers, before-finish, story rivals, ghost HUD
    Tick ta_tick;           // with a time-attack layer
    Tick ta_end_tick;       // race kind 5: the finish, result and time-up
    Tick phantom_tick;      // race kind 7
    Tick target_tick;       // race kind 6
    Tick versus_tick;       // race kinds 4 and 8
    Tick story_end_tick;    // race kind 3
    Tick story_tick;        // race kind 3, unless the story ended
    Tick before_finish_tick;
    Draw draw_markers;      // the rival markers (under show_hud); empty: the core draws them by key
    // Race kind 3: the car id of the story's rival slot k (0 to 2) when the slot is present (-1 when its car
    // id is not known); nothing when the slot is absent.
    std::function<std::optional<int>(const RaceHud&, int k)> story_rival_slot;
    // Cut-ins (story races): set up for the story position and the car; false when they did not load.
    std::function<bool(RaceHud&, int32_t story_position, const std::string& car)> cutin_init;
    Step cutin_reset;
    // The HUD's frame number for the cut-ins' log lines, handed over before the story end tick, whose goal
    // sequence starts and ends the goal cut-in.
    std::function<void(RaceHud&, int32_t frame)> cutin_set_frame;
    std::function<void(RaceHud&, const CutInFrame&)> cutin_tick;
    Draw cutin_draw;
};
RaceHudHooks& race_hud_hooks();
// Sets every race kind's hooks; run once before the first race HUD is made (the HUD layer does).
void install_race_hud_parts();

class RaceHud {
public:
    // One HUD movie with its own renderer.
    struct Layer {
        UiRenderer renderer;
        std::unique_ptr<UiMovie> movie;
        std::string name;
        const int32_t* frame = nullptr;  // the HUD's frame counter when the layer logs its globals

        bool loaded() const { return movie != nullptr; }
        // "<game root>/data_jp/flash/DRIVE/Race/Drive/<name>.LMD"; false leaves the layer empty.
        bool load(const std::string& layer_name, const int32_t* frame_counter);
        void set(const std::string& global, const as::Value& value);
        void set(const std::string& global, double value) { set(global, as::Value::number(value)); }
        void set_bool(const std::string& global, bool value) { set(global, as::Value::boolean(value)); }
        // NaN without a movie or the variable.
        double get(const std::string& global) const;
        void tick() {
            if (movie) movie->tick();
        }
        void draw(const RenderTarget& target, float dx = 0, float dy = 0);
    };

    RaceHud();
    ~RaceHud();
    RaceHud(const RaceHud&) = delete;
    RaceHud& operator=(const RaceHud&) = delete;

    bool init(const std::string& car, const RaceSetup& setup, const StoryCard& card, const TaRecords& ta);
    void tick(const MeterState& meter, const HudFrameIn& in);
    void draw(const RenderTarget& target);
    void draw_top(const RenderTarget& target);

    Layer& layer(HudLayerId id) { return layers_[size_t(id)]; }
    const Layer& layer(HudLayerId id) const { return layers_[size_t(id)]; }
    bool has(HudLayerId id) const { return layer(id).loaded(); }

    // A race kind's own state, made on first use and dropped with the race HUD.
    template <class T>
    T& part(HudPart slot) {
        std::shared_ptr<void>& p = parts_[size_t(slot)];
        if (!p) p = std::make_shared<T>();
        return *static_cast<T*>(p.get());
    }

    // ---- Messages, queries and hand-overs shared by every race kind ----
    bool finished() const;
    // The time-up banner's sequence is over: out with its timer reached, the picture black and the banner's
    // movie gone out (a banner whose layer did not load has no movie to wait for).
    bool timeup_over() const;
    void restart();
    float rival_mark_height(int k) const;
    void set_name_plate(const std::string& name, const std::string& title, const std::string& status,
                        const std::string& class_text);
    void set_mini_map(const GpuTexture& map, const GpuTexture& overlay, bool enabled);
    void set_mirror(const GpuTexture& texture);
    void race_start_tick(const RaceInfo& info, int32_t play_state);
    void revs_tick(const RaceInfo& info, int32_t play_state);
    CutInFrame cutin_frame(const RaceInfo& info, const HudFrameIn& in);
    // The start value of `frame`: -hold - 3 in time attack outside the viewer, else -1.
    int32_t start_frame() const;

    // ---- Set up ----
    RaceSetup setup;
    StoryCard card;
    std::string car;
    TaRecords ta;
    int32_t mode = 0;
    bool night = false;
    int32_t gearbox = 0;
    int32_t shift_base = 0;
    int32_t section_count = 4;

    // ---- Core state ----
    int32_t frame = 0;
    int32_t ta_hold = 173;
    int32_t play_state = 0;
    bool race_over = false;
    bool goal_reached = false;
    bool show_hud = false;
    bool cutin_active = false;
    bool distance_loaded = false;
    bool shift_labels_set = false;
    bool mini_map_on = false, mirror_on = false;
    int32_t extra_ticks = 3;
    float shown_distance = 0;
    int32_t distance_step = 0;
    bool distance_ticked = false;
    GpuTexture white;
    int32_t fade_state = 1;  // 1 none, 2 fading, 3 black
    float fade = 0;
    bool suspended = false, story_ended = false;
    std::array<std::array<float, 2>, 3> mark_offset{};
    // The story episode's goal cut-ins (Event.xmlt): one for a win, one for a loss.
    int32_t episode = 0;
    bool goal_cutin_win = false, goal_cutin_loss = false;
    bool cutins_loaded = false;

    // ---- Messages and hand-overs ----
    bool start_shown = false;
    bool revs_shown = false, revs_counting = false;
    int32_t beep_state = 0;
    float beep_time = 0, beep_wait = 0;
    float cutin_base = std::numeric_limits<float>::quiet_NaN();
    float cutin_goal = std::numeric_limits<float>::quiet_NaN();
    float cutin_first = std::numeric_limits<float>::quiet_NaN();
    int32_t suspend_frame = -1, resume_frame = -1;
    bool goal_nega = false;

    // ---- State the race kinds set and the core reads (drawing, queries, resets) ----
    int32_t rank = 0;           // place, 0 = first
    float gap = 0;              // millimetres
    bool result_goal = false, result_received = false, result_shown = false;
    int32_t ta_end_state = 0;   // 1 finish banner, 2 result screen
    int32_t ta_end_frames = 0;
    bool ta_ready = false;
    int32_t timeup_state = 0;
    float timeup_timer = 0, timeup_limit = 0;
    bool ghost_result_shown = false;
    bool versus_finish_started = false;
    bool end_done = false;      // race kinds 4, 6, 7, 8: the end sequence is over
    bool goal_shown = false;    // story: the goal sequence runs
    bool finish_shown = false;  // the before-finish message is up
    bool marks_ready = false;
    int32_t mark_setup = 0;
    bool marks_hidden = false;
    std::array<int32_t, 3> mark_order{0, 1, 2};  // markers with the smallest, middle and largest gap
    std::array<int32_t, 3> mark_side{};          // 1 ahead, 2 behind, 0 none
    std::array<bool, 3> in_panel{};
    bool white_in = false;      // race kinds 6 and 7: the white start cover
    int32_t dressup_points = 0;

private:
    std::array<Layer, size_t(HudLayerId::count)> layers_;
    std::array<std::shared_ptr<void>, size_t(HudPart::count)> parts_;

    void before_start();
    void basic_globals(const MeterState& meter, const HudFrameIn& in, const RaceInfo& info);
    void distance_globals(const RaceInfo& info);
    void shift_tick(const MeterState& meter);
    void draw_cover(const RenderTarget& target, float c);
    void draw_marker_keys(const RenderTarget& target);
};

// The in-race link's synchronisation mode, for every race HUD (0 at start; the menu flow sets it).
void race_hud_set_link_sync(int mode);
int race_hud_link_sync();

// The course picture of a sign number (1 to 14), 0 for any other.
int race_hud_course_picture(int sign);
// The top gear the shift layer shows for a shift base (0 to 5), else 0.
uint32_t race_hud_top_gear(int32_t shift_base);
// The player-car form of a car name ("CRC_<id>_<more>" → "PLC_<id>"; anything else unchanged).
std::string race_hud_player_car(const std::string& car);
// The shown rest distance: the next (shown, step) for a remaining distance in metres.
void race_hud_rest_distance(float metres, float& shown, int32_t& step);
// The logo number of a car id (variants 1 to 8 of ids 6 and 158 share logo 6).
int race_hud_car_logo(int car_id, int variant);
// The first texture of a NUT file; false leaves `texture` unchanged.
bool race_hud_load_texture(const std::string& path, GpuTexture& texture);
// "Drive" layer file of a layer name, under the game root.
std::string race_hud_layer_path(const std::string& name);

}  // namespace vl
