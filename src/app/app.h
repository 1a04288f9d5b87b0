// The application object: everything the shell's callbacks, the frame loop and the race orchestration
// share, in one instance `G`, built before the process entry runs and destroyed at exit (after the GPU
// layer has been shut down, so destroying it makes no GPU call). Members are plain public fields; main
// thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/camera_file.h"
#include "app/frame_pacer.h"
#include "app/present.h"
#include "app/race_orchestration.h"
#include "config/render_res.h"
#include "config/config.h"
#include "config/options.h"
#include "flow/driver/flow.h"
#include "flow/driver/flow_script.h"
#include "fx/shade_zones.h"
#include "fx/stage_gimmick.h"
#include "gpu/arena.h"
#include "gpu/env_map.h"
#include "gpu/lighting.h"
#include "gpu/navi_map.h"
#include "gpu/post.h"
#include "gpu/rear_mirror.h"
#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "hud/event_scene_layer.h"
#include "hud/hud_layer.h"
#include "launcher/launcher.h"
#include "models/car.h"
#include "models/car_config.h"
#include "models/course.h"
#include "models/menu_car_view.h"
#include "models/traffic.h"
#include "base/vec.h"
#include "platform/gfx.h"
#include "race/replay_player.h"
#include "ui/ui_layer.h"

namespace vl {

// Values of the scene set-up, the scene reset and the scene renderer (two groups alike).
struct SceneStateGroup {
    bool set = false;
    float values[4] = {};
    int32_t count = 1;
};

// Further values of a developer camera file, after its field of view (-1: none given).
struct CameraFileBlock {
    float fov = -1.0f;
    float near_far[2] = {};
    bool mirror = false;
    Mat4 mirror_view;
};

// The stage camera and light values of a developer camera file.
struct StageCameraBlock {
    bool given = false;
    Vec3 eye, target;
    float fov = 0;
};

// The flow step's per-race state.
struct FlowStepBlock {
    bool race_started = false;
    int32_t race_frames = 0;
    int32_t last_screen_frame = 0;
};

// The race preload's state.
struct RacePrepBlock {
    bool preloading = false;
    bool ready = false;
    int32_t slices = 0;
};

// The race-end check's state.
struct RaceEndBlock {
    int32_t frames = 0;
    bool finished = false;
    bool suspended = false;
};

// Read by the scene renderer (-1: no pass chosen).
struct SceneBlock {
    int32_t pass = -1;
    bool drawn = false;
    float aspect = 0;
    int32_t gimmick_frame = -1;  // the course picture's gimmick clock (VL_GIMMICK_TIME); below 0 not stepped
};

// Written by the HUD's update hooks.
struct HudTextBlock {
    bool set = false;
    char lines[3][64] = {};
};

// An override of the post chain prepared by the scene set-up: a pass and the picture that replaces it.
struct PostOverride {
    int32_t pass = 0;
    gfx::View view;
};

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Developer car and picture tools.
    CarConfig car;
    std::string paint_out;
    std::string shot;
    std::string menu_car;
    std::unique_ptr<MenuCarView> menu_car_view;
    Car main_car;
    Car second_car;

    // Scene camera, lighting and environment.
    Mat4 camera_view;
    bool camera_view_given = false;
    bool second_car_loaded = false;
    Lighting lighting = day_lighting();
    bool lighting_set = false;
    Lighting stage_lighting = day_lighting();
    SceneStateGroup scene_state[2];
    EnvMap env_map;
    bool env_static = false;
    std::string env_out;
    SceneTargets scene_targets;
    Post post_chain;
    PostParams post_params;
    bool night = false;
    bool post_on = true;
    std::vector<std::string> post_inputs;
    std::vector<std::pair<int32_t, std::string>> post_overrides;
    std::vector<PostOverride> post_override_list;
    GpuTexture post_input_textures[3];            // the first three --post-input pictures
    std::vector<GpuTexture> post_override_textures;
    GpuTexture env_backdrop;        // the camera file's environment picture, or one solid colour
    GpuTexture env_static_texture;  // --env-static: the camera file's projection picture
    GpuTexture scene_env;           // the environment texture a developer picture draws with
    std::string post_dump;
    float star_dir[2] = {1.0f, 0.0f};  // the picture values: the star glare's screen direction
    PresentPipelines present;  // the presentation block
    float orbit_yaw = 2.3f;
    float orbit_pitch = 0.12f;
    float orbit_distance = 55.0f;
    std::string stage = "A_TOKYO_DAY_NML";
    std::string course;
    Course course_model;
    Traffic traffic;
    std::vector<TrafficSpec> traffic_specs;
    ShadeZones shade_zones;
    CameraFileBlock camera_file;
    CameraValues camera;  // --camera FILE
    Vec3 eye{-74896.7f, 43.2f, 167949.8f};
    float yaw = 0;
    float pitch = 0;
    bool show_car = true;
    bool car_at_given = false;
    float car_at[4] = {};
    StageCameraBlock stage_camera;
    std::string reference_pictures[2] = {"dumps/cutscene_ref/pass_02_eid1065.png",
                                         "dumps/cutscene_ref/pass_04_eid1203.png"};
    bool keys_down[512] = {};
    bool pick_mode = false;
    bool qa = false;
    bool eye_given = false;
    bool scene_flag = false;
    bool mouse_held = false;
    double picture_frame = 2128;
    int32_t picture_count = 0;

    // Race session and layers.
    ReplayPlayer replay;
    bool stage_given = false;
    bool picture_frame_given = false;
    bool car_given = false;
    UiLayer ui_layer;
    HudLayer hud;
    EventSceneLayer event_layer;
    NaviMap navi_map;
    NaviInput navi_input;
    bool mini_map = false;
    std::string mini_map_out;

    // Menu flow and its run state.
    Flow flow;
    bool use_flow = false;
    std::string flow_start = "attract";
    FlowScript flow_script;
    int32_t flow_frames = -1;  // -1: no batch
    std::string flow_mode;
    std::string flow_course;
    std::string flow_time;
    std::string flow_until;
    std::string card_file;
    bool card_by_code = false;
    std::string access_code;
    RenderTarget flow_target;
    FlowStepBlock flow_step_state;
    bool flow_batch_done = false;
    bool racing = false;
    bool event_scene_on = false;
    RacePrepBlock race_prep;
    bool menu_scene_on = false;
    bool title_after_results = false;
    int32_t race_count = 0;
    RaceOrchestration orch;
    std::vector<CarConfig> rival_cars;  // the race's rival cars (ghosts, versus rivals)
    RaceEndBlock race_end;
    bool scene_lever_keys = false;
    int32_t scene_lever = 0;
    std::vector<std::string> race_args;
    bool clip_given = false;
    GpuArena arena;
    RearMirror rear_mirror;
    StageGimmick gimmicks{0};
    StageGimmick rail_runners{1};
    StageGimmick pattern_runners{2};
    SceneBlock scene;
    std::string mirror_out;

    // Configuration, pacing and window.
    bool play = false;
    bool quiet_window = false;
    AppConfig config;
    bool test_config = false;
    FramePacer pacer;
    int32_t picture_steps = 0;
    bool picture_paused = false;
    int32_t display_hz = 0;
    HudTextBlock hud_text;
    double quit_after = 0;
    double run_start = 0;
    double last_picture = 0;
    std::FILE* pace_log = nullptr;
    int64_t pictures = 0;     // pictures paced so far
    int64_t game_frames = 0;  // logic steps due so far
    bool start_fullscreen = false;
    AppOptions options;
    RenderResSetting render_res;
    int32_t render_scale = -1;  // -1 until the render plan has run
    bool render_res_from_config = false;
    int32_t msaa = 1;
    int32_t refit_streak = 0;
    std::string menu_open;
    bool last_pad_connected = false;
    std::string last_pad_name;
    std::vector<std::string> warned_devices;
    bool menu_button_down = false;
    int64_t pictures_paused = 0;
    int64_t frames_not_run = 0;
};

extern App G;

// The key script's record of when each screen was entered, and its current label.
extern std::map<std::string, std::vector<int64_t>> g_script_entered;
extern std::string g_script_label;
// The launch choice read from [network]; replaced by the launcher's choice when the player starts.
extern LaunchChoice g_launch_cfg;

}  // namespace vl
