/*
 * Turns the developer arguments of the command line into fields of the application object, in one
 * pass from left to right. play_option sees each argument first; what it leaves is offered to the
 * option groups in a fixed order until one knows the name. That group pulls its values through
 * next(), which moves the shared index i_ past them, so a value is not read again as an option. A
 * group that meets an unusable value fills `fatal`, and the walk ends there with the earlier
 * options already stored. car_numbers_ok is a separate check, meant for the values the finished
 * walk leaves behind.
 */
#include "app/dev_options.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "app/app.h"
#include "app/camera_file.h"
#include "app/event_scenes.h"
#include "app/play_options.h"
#include "app/race_orchestration.h"
#include "base/paths.h"
#include "base/text.h"
#include "data/lua_params.h"
#include "flow/card/flow_card.h"
#include "gpu/post.h"
#include "models/plate.h"
#include "models/traffic.h"

namespace vl {

namespace {

// A number as atof reads it.
double to_double(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Converting an out-of-range float to an integer is undefined in C++, so NaN gives 0 and large
// values stop at the ends of the range: 3.9 gives 3, -3.9 gives -3, 1e12 gives INT_MAX.
int32_t trunc_int(float v) {
    if (std::isnan(v)) return 0;
    const float t = std::trunc(v);
    // As a float the upper bound rounds to 2147483648, hence >=: whatever gets past both tests
    // fits the cast.
    return t >= 2147483647.0f ? INT_MAX : t <= -2147483648.0f ? INT_MIN : static_cast<int32_t>(t);
}

float radians(double degrees) { return static_cast<float>(degrees * 3.14159265 / 180); }

// The first snprintf only measures, the second writes. Its size of one more than the text lets the
// terminator land on the string's own. `pattern` must hold exactly one conversion, a %s, since one
// argument is passed.
std::string format(const char* pattern, const std::string& value) {
    const int n = std::snprintf(nullptr, 0, pattern, value.c_str());
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, pattern, value.c_str());
    return out;
}

// One walk over the command line.
class Walk {
public:
    Walk(int argc, char** argv, App& app) : argc_(argc), argv_(argv), g_(app) {}

    bool run(std::string& fatal) {
        for (i_ = 1; i_ < argc_; ++i_) {
            if (play_option(argc_, argv_, i_, nullptr)) continue;
            const std::string arg = argv_[i_];
            // The chain stops at the first group that returns true, so the order decides who gets
            // a name. race_option comes before the tool, flow and other groups: a name the race
            // session or the HUD takes never reaches those.
            if (!car_option(arg, fatal) && fatal.empty() && !picture_option(arg) && !race_option(arg) &&
                !tool_option(arg) && !flow_option(arg, fatal) && fatal.empty())
                other_option(arg);
            // A group that sets `fatal` still returns true, as it did know the option, so the
            // failure shows only in the text.
            if (!fatal.empty()) return false;
        }
        return true;
    }

private:
    // The next argument, or an empty text at the end of the command line (where the walk then ends).
    std::string next() { return i_ + 1 < argc_ ? std::string(argv_[++i_]) : std::string(); }

    bool car_option(const std::string& arg, std::string& fatal) {
        struct IntOption {
            const char* name;
            int32_t CarConfig::*field;
        };
        // Options that take one whole number, each paired with the member it fills. The numbers
        // are stored without a range check here; car_numbers_ok later looks at aero and bonnet.
        static const IntOption kInts[] = {
            {"--color", &CarConfig::color},   {"--trunk", &CarConfig::trunk}, {"--custom-color", &CarConfig::custom_color},
            {"--bonnet", &CarConfig::bonnet}, {"--mirror", &CarConfig::mirror}, {"--neon", &CarConfig::neon},
            {"--wing", &CarConfig::wing},     {"--aero", &CarConfig::aero},
        };
        for (const IntOption& o : kInts)
            if (arg == o.name) {
                g_.car.*o.field = saturated_atoi(next());
                return true;
            }
        if (arg == "--car") {
            g_.car.car = next();
            g_.car_given = true;
        } else if (arg == "--gt-wing") {
            g_.car.parse_gt_wing(next());
        } else if (arg == "--wheel") {
            // "5,2" gives wheel 5 and colour 2: the first read gets the whole text and relies on
            // stopping at the comma. Without a comma wheel_color keeps its earlier value.
            const std::string v = next();
            g_.car.wheel = saturated_atoi(v);
            const size_t comma = v.find(',');
            if (comma != std::string::npos) g_.car.wheel_color = saturated_atoi(v.substr(comma + 1));
        } else if (arg == "--rollbar") {
            const std::string v = next();
            // -1 stands for "off", so it stays distinct from rollbar number 0.
            g_.car.rollbar = v == "off" ? -1 : saturated_atoi(v);
        } else if (arg == "--paint-out") {
            g_.paint_out = next();
        } else if (arg == "--plate") {
            const std::string v = next();
            if (!parse_plate(v, g_.car.plate))
                fatal = format("bad --plate %s (PLACE[,NUMBER 0..9999[,FRAME none|logo|stripe1|luxury1|"
                               "illumination1|0..4[,COLOUR]]] or off)\n",
                               v);
        } else if (arg == "--window-sticker") {
            const std::string v = next();
            if (!parse_window_sticker(v, g_.car.plate))
                fatal = format("bad --window-sticker %s (TEXT[,FONT 0..4[,DECORATION 0..60]] or off)\n", v);
        } else {
            return false;
        }
        return true;
    }

    // The picture options up to --event-scene.
    bool picture_option(const std::string& arg) {
        if (arg == "--shot") {
            g_.shot = next();
        } else if (arg == "--menu-car") {
            g_.menu_car = next();
        } else if (arg == "--course") {
            g_.course = next();
        } else if (arg == "--stage") {
            g_.stage = next();
            g_.stage_given = true;
        } else if (arg == "--eye") {
            const std::vector<float> n = numbers_in(next());
            // With fewer than three numbers the value is still consumed, but the eye and its flag
            // stay as they were.
            if (n.size() >= 3) {
                g_.eye = {n[0], n[1], n[2]};
                g_.eye_given = true;
            }
        } else if (arg == "--yaw") {
            g_.yaw = radians(to_double(next()));
        } else if (arg == "--pitch") {
            g_.pitch = radians(to_double(next()));
        } else if (arg == "--orbit") {
            // Each number is optional from the right. 30, 10 and 500 set yaw and pitch from
            // degrees and hold the distance at 400; 30 alone changes only the yaw.
            const std::vector<double> n = doubles_in(next());
            if (n.size() >= 1) g_.orbit_yaw = radians(n[0]);
            if (n.size() >= 2) g_.orbit_pitch = radians(n[1]);
            if (n.size() >= 3) g_.orbit_distance = static_cast<float>(n[2] < 25 ? 25 : n[2] > 400 ? 400 : n[2]);
        } else if (arg == "--frame") {
            g_.picture_frame = to_double(next());
            g_.picture_frame_given = true;
        } else if (arg == "--event-scene") {
            // The scene is expanded into ordinary race arguments, which are parsed now and also
            // appended to race_args. A race option given later on the command line therefore comes
            // after the expansion there too.
            const std::vector<std::string> args = event_scene_args(next());
            const std::string joined = parse_race_args(args);
            std::fprintf(stderr, "event scene:%s\n", joined.c_str());
            g_.race_args.insert(g_.race_args.end(), args.begin(), args.end());
        } else {
            return false;
        }
        return true;
    }

    // Offered to the race session, then to the HUD; what either takes is kept for every scene reset.
    bool race_option(const std::string& arg) {
        std::vector<std::string> taken{arg};
        const std::function<std::string()> pull = [&] {
            // Looked up before next() moves the index, so the empty text handed out at the end of
            // the command line is not recorded as a value.
            const bool more = i_ + 1 < argc_;
            std::string v = next();
            if (more) taken.push_back(v);
            return v;
        };
        // The HUD is asked only when the race session refuses. Neither may pull a value before it
        // has recognised the name, because i_ is not put back on a refusal.
        if (!g_.replay.parse_arg(arg, pull) && !g_.hud.parse_arg(arg, pull)) return false;
        g_.race_args.insert(g_.race_args.end(), taken.begin(), taken.end());
        return true;
    }

    bool tool_option(const std::string& arg) {
        if (arg == "--no-car") {
            g_.show_car = false;
        } else if (arg == "--no-post") {
            g_.post_on = false;
        } else if (arg == "--no-clip") {
            g_.course_model.use_clip = false;
            g_.clip_given = true;
        } else if (arg == "--env-static") {
            g_.env_static = true;
        } else if (arg == "--env-out") {
            g_.env_out = next();
        } else if (arg == "--mini-map-out") {
            g_.mini_map_out = next();
        } else if (arg == "--mirror-out") {
            g_.mirror_out = next();
        } else if (arg == "--mini-map") {
            // One number turns the map on and sets the road area. The junctions are taken only as
            // a pair, so with two numbers the second is ignored.
            const std::vector<float> n = numbers_in(next());
            if (!n.empty()) {
                g_.mini_map = true;
                g_.navi_input.road_area = trunc_int(n[0]);
            }
            if (n.size() >= 3) {
                g_.navi_input.junction_a = trunc_int(n[1]);
                g_.navi_input.junction_b = trunc_int(n[2]);
            }
        } else {
            return false;
        }
        return true;
    }

    bool flow_option(const std::string& arg, std::string& fatal) {
        struct TextOption {
            const char* name;
            std::string App::*field;
        };
        static const TextOption kTexts[] = {
            {"--flow-start", &App::flow_start}, {"--flow-mode", &App::flow_mode},
            {"--flow-course", &App::flow_course}, {"--flow-time", &App::flow_time},
            {"--flow-until", &App::flow_until}, {"--card-file", &App::card_file},
        };
        for (const TextOption& o : kTexts)
            if (arg == o.name) {
                g_.*o.field = next();
                g_.use_flow = true;
                return true;
            }
        FlowContext& ctx = g_.flow.context;
        // This option and the next two return early, so none of them turns the menu flow on by
        // itself; the options below fall through to use_flow.
        if (arg == "--versus-trial") {
            ctx.versus_trial = true;
            return true;
        }
        if (arg == "--card-chip") {
            ctx.chip_id = next();
            return true;
        }
        if (arg == "--menu-open") {
            g_.menu_open = next();
            return true;
        }
        // Nothing to store: the name alone reaches the use_flow assignment at the end.
        if (arg == "--flow") {
        } else if (arg == "--flow-event") {
            // Any text but "off" turns event mode on, an empty one included.
            ctx.event_mode = next() != "off";
        } else if (arg == "--flow-episode") {
            ctx.story_episode = next();
        } else if (arg == "--flow-frames") {
            // A negative count becomes 0 because flow_frames below zero is what start-up reads as
            // "no batch run"; giving the option must always count as one.
            const int32_t n = saturated_atoi(next());
            g_.flow_frames = n < 0 ? 0 : n;
        } else if (arg == "--flow-card") {
            const std::string v = next();
            // The two arguments are flags: "new-ticket" passes 1, 0, "new-600" passes 0, 1 and
            // plain "new" passes 0, 0. Other text leaves the card alone, yet the flow is still
            // turned on.
            if (v == "new" || v == "new-ticket" || v == "new-600") {
                ctx.card = FlowCard::new_card(v == "new-ticket" ? 1 : 0, v == "new-600" ? 1 : 0);
                ctx.card_ready = true;
            }
        } else if (arg == "--flow-input") {
            const std::string v = next();
            if (!g_.flow_script.parse(v))
                fatal = format("bad --flow-input %s (FRAME:KEY, FROM-TO:KEY or SCREEN[#K|#*]+N[-M][/P]:KEY, "
                               "comma separated; keys left right gas brake card test)\n",
                               v);
        } else {
            return false;
        }
        g_.use_flow = true;
        return true;
    }

    void other_option(const std::string& arg) {
        if (arg == "--qa") {
            g_.qa = true;
        } else if (arg == "--night") {
            g_.post_params = kNightPost;
            g_.night = true;
        } else if (arg == "--ui") {
            g_.ui_layer.name = next();
        } else if (arg == "--ui-frame") {
            g_.ui_layer.frame = saturated_atoi(next());
        } else if (arg == "--ui-ref") {
            g_.ui_layer.reference = true;
        } else if (arg == "--post-dump") {
            g_.post_dump = next();
        } else if (arg == "--post-input") {
            // Repeated options add to the list instead of replacing it.
            for (std::string& piece : split_commas(next())) g_.post_inputs.push_back(std::move(piece));
        } else if (arg == "--post-override") {
            for (const std::string& piece : split_commas(next())) {
                // Split at the first '=': "12=0.5" is kept as number 12 with the text "0.5".
                // Pieces without '=' are skipped silently.
                const size_t eq = piece.find('=');
                if (piece.empty() || eq == std::string::npos) continue;
                g_.post_overrides.emplace_back(saturated_atoi(piece.substr(0, eq)), piece.substr(eq + 1));
            }
        } else if (arg == "--camera") {
            const std::string v = next();
            // Unlike a bad plate or flow script, a camera or traffic value that fails is only
            // reported, and the walk goes on.
            if (!load_camera(v)) std::fprintf(stderr, "could not read camera file %s\n", v.c_str());
        } else if (arg == "--traffic") {
            const std::string v = next();
            TrafficSpec spec;
            if (parse_traffic_spec(v, spec))
                g_.traffic_specs.push_back(std::move(spec));
            else
                std::fprintf(stderr, "bad --traffic %s (want NAME:SUB:16 numbers)\n", v.c_str());
        } else if (arg == "--car-at") {
            const std::vector<float> n = numbers_in(next());
            // Up to four numbers are stored, but the placement counts as given only from three on.
            // A later, shorter --car-at clears the flag again.
            for (size_t k = 0; k < n.size() && k < 4; ++k) g_.car_at[k] = n[k];
            g_.car_at_given = n.size() >= 3;
        }
    }

    int argc_;
    char** argv_;
    App& g_;
    // Index of the last argument consumed. It starts past the program name, and the loop's own
    // increment steps to the next option.
    int i_ = 1;
};

}  // namespace

// Fills the global G, the same object process_entry hands to the walk. The result is the parser's
// verdict on the text, whether or not the file could be read.
bool load_camera(const std::string& path) {
    std::string text;
    if (!read_whole(path, text)) text.clear();
    return apply_camera_text(text, G.camera, G.lighting, G.picture_frame, G.picture_frame_given);
}

bool dev_options_walk(int argc, char** argv, App& app, std::string& fatal) {
    // run() tests this text after each argument, so text left from an earlier call would end the
    // walk at once.
    fatal.clear();
    return Walk(argc, argv, app).run(fatal);
}

// As unsigned, -1 becomes 4294967295 and fails the same single test as 16. The message names both
// numbers, whichever of them is wrong.
bool car_numbers_ok(const App& app, std::string& fatal) {
    // Compared without sign, so a negative number is out of range too.
    if (static_cast<uint32_t>(app.car.aero) <= 15 && static_cast<uint32_t>(app.car.bonnet) <= 15) return true;
    // The longest message, with two 11-character numbers, is 62 characters and fits.
    char line[96];
    std::snprintf(line, sizeof line, "--aero/--bonnet out of range (0..15): %d/%d\n", app.car.aero, app.car.bonnet);
    fatal = line;
    return false;
}

}  // namespace vl
