// The 2D part of a story event scene, timed in scene frames by the scene folder's Event.xmlt: message
// cut-ins with faces on the EVENT/EVENT_CUTIN layouts, lettering movies, FLASH movies, full-screen colour
// fades, the post-processing filter, slow motion and sound effects. The shell keeps one layer, made fresh
// for every scene; it updates it with the replay's scene time after every replay step, reads time_scale,
// blur_kind and blur_amount, and draws it after the post-processing pass. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "hud/cutin_text.h"
#include "hud/event_camera.h"
#include "hud/flash_layers.h"

namespace vl {

class EventSceneLayer {
public:
    struct Message {
        int32_t start = 0, length = 0, mes_id = 0, pos = 0;
        std::string face;
        int32_t entered = 0, left = 0;
    };
    struct Letter {
        int32_t start = 0, anim = 0, layout = 0;
        float length = 0;  // 0: stays until the movie has gone out by itself
        std::string file;
        int32_t entered = 0, left = 0;
    };
    struct Post {
        int32_t start = 0, type = 0;
        float length = 0, start_p = 0, end_p = 0, c_r = 0, c_g = 0, c_b = 0, blur_r = 0;
    };
    struct Se {
        int32_t start = 0, end = 0, bank = 0, id = 0, loop_no = -1;
        bool loop = false, playing = false;
    };
    struct Flash {
        int32_t start = 0;
        std::string file;
        int32_t state = 0, done = 0;
    };
    struct Slow {
        int32_t start = 0, type = 0;
        float length = 0;
    };

    // Told every value the layer writes into a movie: (clip name, variable, value).
    std::function<void(const std::string& clip, const std::string& name, int value)> on_change;
    bool active = false;  // the scene has at least one cue
    std::vector<Message> messages;
    std::vector<Letter> letters;
    std::vector<Post> posts;
    std::vector<Se> ses;
    std::vector<Flash> flashes;
    std::vector<Slow> slows;
    float time_scale = 1;  // slow-motion factor of the current step
    std::map<std::string, FlashInOut> flash_movies;
    bool mute = false;  // catch-up steps from the start play no sound
    std::vector<std::string> lines;
    std::map<int, FlashInOut> layouts;
    std::map<std::string, FlashInOut> letter_movies;
    float prev = -1;
    float fade_r = 0, fade_g = 0, fade_b = 0, fade_alpha = 0;
    bool fade_on = false;
    int32_t blur_kind = 0;  // post-processing filter kind of this step, 0 none
    float blur_amount = 0;
    GpuTexture white;
    double time = -1;

    EventSceneLayer() = default;
    ~EventSceneLayer();
    EventSceneLayer(const EventSceneLayer&) = delete;
    EventSceneLayer& operator=(const EventSceneLayer&) = delete;

    // Loads the scene folder (a game path) for the player car's display name; returns `active`.
    bool init(const std::string& folder, const std::string& car);
    // Moves to scene time t (frames): a step per whole frame missed (muted from the start), then t.
    void update(double t);
    void step(float x);
    void step_layouts(int frame);
    void draw(const RenderTarget& target);
    void reset();
    void stop_loops();

private:
    std::string base_;  // <game root>/data_jp/flash/DRIVE/Race/
    void load_movies();
    void flash_cues(int a, float p);
    void slow_cues(float x, float p);
    void letter_cues(int a, float p);
    void message_cues(int a, float p);
    void post_cues(float x, float p);
    void se_cues(int a, float x, float p);
    void changed(const std::string& clip, const std::string& name, int value);
};

}  // namespace vl
