// The story's screens after a won episode and its rewards: the finish scenes, the ending movie and its event
// scene, the BGM and meter rewards, and the ticket and tune-tutorial messages. Each ends through the story
// decider with its own name.
#include "screens/modes/story_finish.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "audio/sys_sound.h"
#include "base/paths.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "data/video_decoder.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/movie_plane.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "screens/post_race/after_race.h"
#include "screens/modes/car_facts.h"
#include "screens/screen_kit.h"

namespace vl {

namespace {

// Plays the episode's closing screens one at a time, each driven by a clock that is 0 on its first
// tick. A screen loads its content at 0, animates it, waits for a layout flag, a timer or gas, and
// then asks story_after_race_next with its own name where to go. The ending event also trades
// steps with the race side through ctx.scene_request, and the item screens write their reward to
// the card car. The functions at the end are plain lookups for movie lengths and layout values.
constexpr int kLeaveAfter = 26;
constexpr int kEndingMovie = 1;

void net_icon(Flow& flow, bool in) {
    if (!flow.net_icon_layer) return;
    if (in)
        flow.net_icon_layer->in();
    else
        flow.net_icon_layer->out();
}

// Builds the value from the highest byte down, so the result does not depend on the machine's byte
// order or on alignment. The caller must provide eight readable bytes; 10 27 followed by six zero
// bytes gives 10000.
uint64_t u64_le(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Frames counted from the first tick, and the common leave: 26 ticks after the content is done.
struct StoryClock : ScreenClock {
    // -1 while the content runs; a screen sets it to 0 to begin leaving.
    int exit_count = -1;
    // Advances the count as well as testing it, so it must be called once per tick. Started at 0
    // in the same tick, it returns true 26 ticks later and on no other call.
    bool leaving() {
        return exit_count >= 0 && exit_count++ == kLeaveAfter;
    }
};

// "story_finish": the finish layouts of the episode, one after the other.
class StoryFinishScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput&) override {
        clock.tick(flow);
        FlowContext& ctx = flow.context;
        if (clock.elapsed == 0) {
            show_background(flow);
            // All scenes are loaded up front, and one that fails to load is dropped, so the list
            // holds only playable layers. If none is left, the screen goes straight to its leave
            // count on tick 1.
            for (const std::string& name : story_finish_scenes(ctx.result.story_episode_no)) {
                auto layer = std::make_unique<MenuLayer>();
                if (layer->load("DRIVE/Race/EVENT/" + name, 54)) scenes.push_back(std::move(layer));
            }
            std::fprintf(stderr, "flow: frame %d: story finish (B061_10_3), %zu scene(s)\n", flow.frame, scenes.size());
        }
        if (clock.elapsed == 1 && !scenes.empty()) scenes.front()->in();
        if (clock.elapsed >= 1 && clock.exit_count < 0) {
            if (current >= scenes.size()) {
                clock.exit_count = 0;
            } else if (clock.elapsed >= 2 && layer_flag(*scenes[current], "get_scene_flag_out")) {
                // One scene hands over to the next in the same tick, so there is no gap between
                // them. The index moves past the end after the last one, and from then on layers
                // lists nothing.
                scenes[current]->out();
                if (++current < scenes.size())
                    scenes[current]->in();
                else
                    clock.exit_count = 0;
            }
        }
        for (auto& layer : scenes) layer->tick();
        if (clock.leaving()) return story_after_race_next(ctx, "story_finish");
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override {
        if (current < scenes.size()) out.push_back(scenes[current].get());
    }

private:
    StoryClock clock;
    std::vector<std::unique_ptr<MenuLayer>> scenes;
    size_t current = 0;
};

// "story_ending": the ending movie on the menu's movie plane; gas skips it.
class StoryEndingScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        FlowContext& ctx = flow.context;
        if (clock.elapsed == 0) {
            net_icon(flow, false);
            plane.open(kEndingMovie);
            const int samples = plane.decoder.samples;
            // Two screen frames are counted per decoded sample plus two more: 1000 samples give
            // 2002. If the movie could not be decoded, the length comes from the file's header and
            // black is shown for that time; if that also gives 0, the screen ends on tick 1.
            length = samples >= 1 ? 2 * samples + 2 : movie_frames(movie_path(kEndingMovie));
            std::fprintf(stderr, "flow: frame %d: story_ending (B065: %s, %d frames%s)\n", flow.frame,
                         kMovies[kEndingMovie].file, length, samples >= 1 ? "" : ", not decoded: black");
            return {};
        }
        if (clock.elapsed == 1) plane.play();
        if (clock.elapsed >= 2) plane.tick();
        // Gas or the full length ends the movie. The result notes a skip only when time was still
        // left, so gas on the final frame counts as watched.
        if (!key_pressed(in, FlowKey::gas) && clock.elapsed < length) return {};
        ctx.result.story_ending_skipped = clock.elapsed < length;
        if (ctx.result.story_ending_skipped) std::fprintf(stderr, "flow: frame %d: ending movie skipped\n", flow.frame);
        plane.stop();
        net_icon(flow, true);
        return story_after_race_next(ctx, "story_ending");
    }
    void movies(std::vector<MoviePlane*>& out) override { out.push_back(&plane); }
    // Stops the movie however the screen is left, not just through the end of tick.
    void leave(Flow&) override { plane.stop(); }

private:
    StoryClock clock;
    int length = 0;
    MoviePlane plane;
};

// "story_ending_event": the ending layout while the race side plays the ending event scene.
class StoryEndingEventScreen : public FlowScreen {
public:
    // ctx.scene_request carries the exchange: this screen writes 1 to ask for the scene, 3 once
    // its layout is in and the scene has reported 2, and 5 to close it. The values 2 and 4, ready
    // and over, are only read here.
    std::string tick(Flow& flow, const FlowInput&) override {
        clock.tick(flow);
        FlowContext& ctx = flow.context;
        const int f = clock.elapsed;
        if (f == 0) {
            net_icon(flow, false);
            layer.load("DRIVE/story_mode/B061_ENDING_FINISH00", 52);
            ctx.scene_name = "ESeries_Ending/FrontEvent";
            ctx.scene_request = 1;
            std::fprintf(stderr, "flow: frame %d: story_ending_event (B065_Event: %s)\n", flow.frame,
                         ctx.scene_name.c_str());
        }
        if (f == 2) layer.in();
        std::string next;
        if (state == 0) {
            // Values above 2 are accepted too, but only 2 is moved on to 3, so a scene that is
            // already further along is not set back. A layout that failed to load counts as having
            // finished its animation.
            if (f >= 2 && ctx.scene_request >= 2 && (layer_flag(layer, "get_scene_flag_in") || !layer.loaded())) {
                state = 1;
                // The out-animation starts on the next tick, and its end flag is read only on
                // ticks after that one.
                out_frame = f + 1;
                if (ctx.scene_request == 2) ctx.scene_request = 3;
                std::fprintf(stderr, "flow: frame %d: ending event ready (scene frame %d..%d)\n", flow.frame,
                             ctx.scene_first, ctx.scene_last);
            }
        } else if (state == 1) {
            if (f == out_frame) layer.out();
            if (f > out_frame && (layer_flag(layer, "get_scene_flag_out") || !layer.loaded())) state = 2;
        } else if (state == 2) {
            if (ctx.scene_request == 4) {
                state = 3;
                std::fprintf(stderr, "flow: frame %d: ending event over at scene frame %d\n", flow.frame,
                             ctx.scene_frame);
            }
        } else if (state == 3) {
            ctx.scene_request = 5;
            net_icon(flow, true);
            next = story_after_race_next(ctx, "story_ending_event");
        }
        layer.tick();
        return next;
    }
    void layers(std::vector<MenuLayer*>& out) override {
        // The layout is listed until its out-animation has ended; after that the scene plays on
        // without it.
        if (state <= 1) list_loaded(out, {&layer});
    }
    // An event scene never outlives its screen.
    void leave(Flow& flow) override {
        // A request that is still open is closed with 5; 0 means none was made and stays as it is.
        if (flow.context.scene_request != 0) flow.context.scene_request = 5;
    }

private:
    StoryClock clock;
    MenuLayer layer;
    int state = 0;
    int out_frame = -1;
};

// The meter message pictures by path; null when the file has none.
const GpuTexture* meter_picture(const std::string& path) {
    return run_picture(path, "flow: no meter message picture " + path, true);
}

// "get_bgm" and "get_meter": a story reward added to the card car.
class ItemScreen : public FlowScreen {
public:
    ItemScreen(const char* name, const char* layout, int kind) : name(name), layout(layout), kind(kind) {}

    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        FlowContext& ctx = flow.context;
        const int f = clock.elapsed;
        if (f == 0) {
            show_background(flow);
            audio::sys_sound().bgm(6, 1000);
            // The selected car must exist here. The item is picked once on tick 0 and kept, so
            // what is shown is what finish later adds.
            const FlowCar& car = *ctx.selected_car();
            item = kind == 16 ? story_bgm_to_get(car) : story_meter_to_get(car);
            layer.load(layout, 52);
            std::fprintf(stderr, "flow: frame %d: %s (%s), item %d / %d\n", flow.frame, name, layout, kind, item);
        }
        if (f == 2) {
            if (layer.loaded()) show();
            layer.in();
            // Ten seconds at 60 ticks each, after which the reward is taken without any input.
            timer = 600;
        }
        if (f >= 3 && clock.exit_count < 0) {
            if (timer > 0) --timer;
            // Gas counts only after the in-animation, so a press held over from the screen before
            // does not close the message unseen. A missing layout finishes on tick 3, and the
            // reward is still given.
            const bool gas = key_pressed(in, FlowKey::gas) && layer_flag(layer, "get_scene_flag_in");
            if (gas || timer < 1 || !layer.loaded()) finish(ctx);
        }
        layer.tick();
        if (clock.leaving()) return story_after_race_next(ctx, name);
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    // Called only with a loaded layout. Kind 16 fills in the disc and its text; the other kind
    // sets the meter and swaps in a message picture.
    void show() {
        if (kind == 16) {
            layer.set("cd_selector", bgm_cd_value(item));
            layer.set_text("b06111_txt00", msgdb("B061_10_0"));
            return;
        }
        layer.set("meter_select00", meter_select_value(item));
        layer.set_text("b06112_txt00", msgdb("B061_11_0"));
        std::string stem;
        int number = 0;
        // Some meters have no message picture; the layout then keeps the atlas it came with.
        if (!meter_message_picture(item, stem, number)) return;
        char file[64];
        // Meter 5 has number 2, which gives b061_12_get_mes_txt02.nut.
        std::snprintf(file, sizeof file, "%s%02d.nut", stem.c_str(), number);
        const GpuTexture* picture =
            meter_picture(game_root() + "/data_jp/menu/menuTex/race_meter/race_meter_mes/" + file);
        if (picture && !layer.replace_atlas("b061_12_get_mes_txt00.tga", *picture))
            std::fprintf(stderr, "flow: B061_12_GET_METER00 has no b061_12_get_mes_txt00.tga atlas\n");
    }

    // Runs once, since setting exit_count closes the branch that calls it. Without a card car,
    // with item 0 or below, or with the item already owned, nothing is added, but the screen still
    // leaves.
    void finish(FlowContext& ctx) {
        FlowCar* car = ctx.card_car();
        if (car && item > 0 && !car->has_item(kind, item)) car->items.emplace_back(kind, item);
        layer.out();
        clock.exit_count = 0;
    }

    // Plain pointers, not copies, so the strings must outlive the screen; the registrations below
    // pass literals.
    const char* name;
    const char* layout;
    int kind;
    int item = 0;
    int timer = 0;
    StoryClock clock;
    MenuLayer layer;
};

// "get_ticket" and "tune_tutorial": one message for a few seconds.
class MessageScreen : public FlowScreen {
public:
    MessageScreen(const char* name, const char* layout, int seconds, bool wait_layout, bool story_music)
        : name(name), layout(layout), seconds(seconds), wait_layout(wait_layout), story_music(story_music) {}

    std::string tick(Flow& flow, const FlowInput& in) override {
        clock.tick(flow);
        const int f = clock.elapsed;
        if (f == 0) {
            show_background(flow);
            if (story_music) audio::sys_sound().bgm(6, 1000);
            layer.load(layout, 10);
            std::fprintf(stderr, "flow: frame %d: %s (%s)\n", flow.frame, name, layout);
        }
        if (f == 2) {
            layer.in();
            // Seconds become ticks at 60 each: the ticket message stays up to 600, the tuning
            // message up to 1800.
            timer = seconds * 60;
        }
        if (f >= 3 && clock.exit_count < 0) {
            if (timer > 0) --timer;
            // With wait_layout set, gas is ignored until the in-animation has ended; without it,
            // gas works from tick 3.
            const bool gas = key_pressed(in, FlowKey::gas) && (!wait_layout || layer_flag(layer, "get_scene_flag_in"));
            if (gas || timer < 1 || !layer.loaded()) {
                layer.out();
                clock.exit_count = 0;
                // The tone sounds only on the screen without story music, and there it plays on a
                // timeout as well as on gas.
                if (!story_music) menu_tone(kToneDecide);
            }
        }
        layer.tick();
        if (clock.leaving()) return story_after_race_next(flow.context, name);
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    const char* name;
    const char* layout;
    int seconds;
    // Whether gas has to wait for the layout's in-animation.
    bool wait_layout;
    // Chooses between starting the story music on entry and playing a decide tone on closing.
    bool story_music;
    int timer = 0;
    StoryClock clock;
    MenuLayer layer;
};

const FlowScreenRegistrar g_finish("story_finish", [] { return std::make_unique<StoryFinishScreen>(); });
const FlowScreenRegistrar g_ending("story_ending", [] { return std::make_unique<StoryEndingScreen>(); });
const FlowScreenRegistrar g_ending_event("story_ending_event",
                                         [] { return std::make_unique<StoryEndingEventScreen>(); });
// The name given to the screen is also the one passed to story_after_race_next, so it has to match
// the registered name. The last argument is the item kind, 16 for BGM and 15 for meters.
const FlowScreenRegistrar g_bgm("get_bgm", [] {
    return std::make_unique<ItemScreen>("get_bgm", "DRIVE/story_mode/B061_11_GET_BGM00", 16);
});
const FlowScreenRegistrar g_meter("get_meter", [] {
    return std::make_unique<ItemScreen>("get_meter", "DRIVE/story_mode/B061_12_GET_METER00", 15);
});
const FlowScreenRegistrar g_ticket("get_ticket", [] {
    return std::make_unique<MessageScreen>("get_ticket", "DRIVE/story_mode/B061_14_GET_TICKET00", 10, true, true);
});
const FlowScreenRegistrar g_tutorial("tune_tutorial", [] {
    return std::make_unique<MessageScreen>("tune_tutorial", "DRIVE/story_mode/B061_15_TUTORIAL_MSG00", 30, false,
                                           false);
});

}  // namespace

// Searches the bytes for the object's identifier and reads the length from the first match;
// returns 0 when it is absent or gives no positive length.
int movie_frames_of(const std::vector<uint8_t>& head) {
    // The ASF File Properties Object GUID 8CABDCA1-A947-11CF-8EE4-00C00C205365 as stored.
    static const uint8_t kGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                      0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    // The last field read ends 88 bytes after the start of the identifier, so the bound keeps both
    // reads inside the buffer. Adding to p instead of subtracting from the size avoids wrapping
    // when the buffer is shorter than 88 bytes.
    for (size_t p = 0; p + 88 <= head.size(); ++p) {
        if (std::memcmp(head.data() + p, kGuid, sizeof kGuid) != 0) continue;
        // The play duration at offset 64 is in units of 100 nanoseconds and includes the preroll
        // at offset 80, which is in milliseconds. A duration of 923000000 with a preroll of 3000
        // gives 92.3 - 3 = 89.3 seconds, or 5358 frames.
        const double seconds = double(u64_le(head.data() + p + 64)) * 1e-7 - double(u64_le(head.data() + p + 80)) * 0.001;
        // Also catches a preroll as long as the play duration or longer, which would otherwise
        // give a zero or negative length.
        if (!(seconds > 0)) return 0;
        // A length beyond what an int holds is no movie length: clamp before converting.
        return int(std::min(seconds * 60 + 0.5, 2147483647.0));
    }
    return 0;
}

// Reads only the first 64 KiB, as the header stands at the front of the file. The buffer is cut to
// what was really read, so a short file is not searched beyond its end; a file that cannot be
// opened gives 0.
int movie_frames(const std::string& path) {
    std::FILE* file = fopen_read(path);
    if (!file) return 0;
    std::vector<uint8_t> head(64 * 1024);
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return movie_frames_of(head);
}

bool meter_message_picture(int meter, std::string& stem, int& number) {
    // Set as the usual stem and replaced below for the meters whose pictures come from another
    // set.
    stem = "b061_12_get_mes_txt";
    switch (meter) {
    case 2: number = 0; return true;
    case 3: number = 1; return true;
    case 5: number = 2; return true;
    case 6: number = 3; return true;
    default: break;
    }
    // Meters 29 to 34 map to pictures 5 to 10.
    if (meter >= 29 && meter <= 34) {
        number = meter - 24;
        return true;
    }
    // These six meters share one picture.
    if (meter >= 35 && meter <= 40) {
        stem = "b171_07_07_get_mes_txt";
        number = 2;
        return true;
    }
    if (meter == 41 || meter == 42) {
        stem = "b111_13_get_mes_txt";
        number = meter - 41;
        return true;
    }
    // On false the stem is emptied but number keeps the caller's value, so the result has to be
    // tested before number is used.
    stem.clear();
    return false;
}

// The layout's order differs from the meter numbers: most are one lower, so 2 gives 1, but 4 is
// placed at 6, and 5 and 6 move down to 3 and 4.
int meter_select_value(int meter) {
    switch (meter) {
    case 4: return 6;
    case 5: return 3;
    case 6: return 4;
    default: return meter - 1;
    }
}

int bgm_cd_value(int bgm) {
    // Indexed by bgm - 1: BGM 1 shows disc 3 and BGM 4 shows disc 1. Anything outside 1 to 6 gives
    // 0 instead of reading past the table.
    static const int kCd[6] = {3, 4, 2, 1, 5, 6};
    return bgm >= 1 && bgm <= 6 ? kCd[bgm - 1] : 0;
}

}  // namespace vl
