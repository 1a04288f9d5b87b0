// vorlyn.ini read into the options record: every value validated, each unusable one reported once.
#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "config/config.h"
#include "config/config_values.h"
#include "config/options.h"

namespace vl {

namespace {

// Couples the configuration with its warning list, so a reading step needs only a section, a key
// and the field to fill. It keeps a reference, so the configuration must outlive it.
class Reader {
public:
    explicit Reader(AppConfig& config) : c_(config) {}

    bool has(const char* section, const char* key) const { return c_.has(section, key); }
    std::string get(const char* section, const char* key, const char* def = "") const {
        return c_.get(section, key, def);
    }
    double number(const char* section, const char* key, double def) const { return c_.number(section, key, def); }
    // The file name goes in front, which is why the texts passed in begin with a colon.
    void warn(const std::string& text) { c_.warnings.push_back(c_.file + text); }

    // The field's present value is passed as the default, so the default in AppOptions is the one
    // that counts.
    void flag(const char* section, const char* key, bool& field) { field = c_.flag(section, key, field); }

    // A number taken to the nearest integer (halves away from zero) and clamped, silently.
    void clamped(const char* section, const char* key, int32_t& field, double lo, double hi) {
        if (!has(section, key)) return;
        // Clamping comes before the conversion, so a huge number is already within bounds when it
        // becomes an int32_t. A brightness of 180 becomes 150.
        const double v = std::clamp(c_.number(section, key, field), lo, hi);
        field = static_cast<int32_t>(std::round(v));
    }

    // A percent from 0 up to `upper`; anything else is reported (a text that is no number is ignored).
    void percent(const char* section, const char* key, int32_t& field, int upper) {
        if (!has(section, key)) return;
        bool non_finite = false;
        const double v = config_number_checked(c_, section, key, field, non_finite);
        // The range is tested before rounding: with an upper bound of 100, 69.5 becomes 70, but
        // 100.4 is refused, not rounded down. A refused value leaves the field alone.
        if (!non_finite && v >= 0 && v <= upper) {
            field = static_cast<int32_t>(std::round(v));
            return;
        }
        warn(std::string(": [") + section + "] " + key + " must be 0.." + std::to_string(upper));
    }

    // A lower-cased word from a fixed list; anything else (also an empty value) is reported and gives the
    // first word of the list.
    void word(const char* section, const char* key, std::string& field, std::initializer_list<const char*> words,
              const char* listed) {
        // The first word serves as the default for a missing key and as the fallback for an
        // unknown one, so it has to match the field's default in AppOptions. The list must not be
        // empty. `listed` is only text for the warning and may use another order, as menu_timers
        // does.
        const std::string v = ascii_lower(get(section, key, *words.begin()));
        field = v;
        for (const char* w : words)
            if (v == w) return;
        warn(std::string(": [") + section + "] " + key + ": " + v + " (" + listed + ")");
        field = *words.begin();
    }

private:
    AppConfig& c_;
};

// Settings that replaced older keys are read newest first, and the first key present decides. For
// most of the others an empty value counts as absent and gives no warning.
void read_window_first(Reader& r, AppOptions& o) {
    r.flag("window", "fullscreen", o.fullscreen);
    if (const std::string v = r.get("window", "fullscreen_mode"); !v.empty())
        if (!parse_fullscreen_mode(ascii_lower(v), o.fullscreen_mode))
            r.warn(": [window] fullscreen_mode: " + v + " (native, borderless)");
    if (const std::string v = r.get("window", "filter"); !v.empty())
        if (!parse_scale_filter(ascii_lower(v), o.filter)) r.warn(": [window] filter: " + v + " (linear, nearest, integer)");

    // The choice depends on the key being there, not on its value being usable: a bad resolution
    // is reported and the older size and scale keys are not looked at.
    if (r.has("window", "resolution")) {
        const std::string v = r.get("window", "resolution");
        if (!parse_window_size(v, o.window_size))
            r.warn(": [window] resolution: " + v + " (auto, or WxH pixels such as 1920x1080)");
    } else if (r.has("window", "size")) {
        const std::string v = r.get("window", "size");
        // Parsed into a local first, so a bad value cannot leave a partial size in the record.
        WinSize s;
        if (parse_window_size(v, s)) {
            o.window_size = s;
            // Only a real size has a unit; an automatic one has width 0 and leaves the mark off.
            o.size_in_points = s.width > 0;
        } else {
            r.warn(": [window] size: " + v + " (now resolution: auto, or WxH pixels)");
        }
    } else if (r.has("window", "scale")) {
        // The scale is a factor on 1360 x 768: 2 gives 2720 x 1536, and the lower limit 0.25 gives
        // 340 x 192.
        const double scale = std::clamp(r.number("window", "scale", 1), 0.25, 8.0);
        o.window_size = WinSize{static_cast<int32_t>(std::round(1360 * scale)),
                                static_cast<int32_t>(std::round(768 * scale))};
        o.size_in_points = true;
    }

    std::string vsync = ascii_lower(r.get("window", "vsync", "auto"));
    if (vsync.empty()) vsync = "auto";
    // The yes and no spellings are turned into the stored forms before the check. "0" has to
    // become "off" here, since the number test below starts at 1.
    if (vsync == "false" || vsync == "no" || vsync == "0") vsync = "off";
    if (vsync == "true" || vsync == "yes" || vsync == "on") vsync = "1";
    const long lead = leading_int(vsync);
    if (vsync == "off" || vsync == "auto" || (lead >= 1 && lead <= 4)) {
        o.vsync = vsync;
    } else {
        r.warn(": [window] vsync: " + vsync + " (auto, off, 1..4)");
        o.vsync = "auto";
    }

    if (const std::string v = r.get("window", "frame_rate"); !v.empty())
        if (!parse_frame_rate(v, o.frame_rate)) r.warn(": [window] frame_rate: " + v + " (60, 120, display)");
    if (const std::string v = ascii_lower(r.get("window", "text")); !v.empty()) {
        // Several spellings are accepted but one is stored, so a later save writes "pixels".
        if (v == "pixel" || v == "pixels" || v == "sharp") o.text = "pixels";
        else if (v == "smooth") o.text = "smooth";
        else r.warn(": [window] text: " + v + " (pixels, smooth)");
    }

    // As with the window size, a render_scale key that is present wins over render_res even when
    // its value is unusable.
    if (r.has("window", "render_scale")) {
        const std::string v = r.get("window", "render_scale");
        int percent = 0;
        if (parse_render_scale(v, percent)) o.render_scale = percent;
        else r.warn(": [window] render_scale: " + v + " (25..200, percent of the window's pixels)");
    } else if (const std::string v = r.get("window", "render_res"); !v.empty()) {
        RenderResSetting s;
        if (!parse_render_res(v, s)) {
            r.warn(": [window] render_res: " + v + " (now render_scale: 25..200)");
        } else if (s.mode == 1) {
            o.render_scale = s.percent;
        } else {
            // Zero is the mark that render_res_text holds a fixed size; the two fields have to be
            // set together.
            o.render_scale = 0;
            o.render_res_text = render_res_name(s);
        }
    }

    if (const std::string v = r.get("window", "msaa"); !v.empty())
        if (!parse_msaa(v, o.msaa)) r.warn(": [window] msaa: " + v + " (1, 2, 4, 8)");
}

// The region: "auto", "JP-" and two digits, or three letters; upper-case.
void read_region(Reader& r, AppOptions& o) {
    // Upper-casing first lets "jp-13" pass as "JP-13" and stores one spelling.
    const std::string v = ascii_upper(r.get("game", "region", "auto"));
    if (v.empty() || v == "AUTO") {
        o.region = "auto";
        return;
    }
    // The length is tested first, so the reads of v[3] and v[4] stay inside the text. Both tests
    // judge the form of the text and consult no list of regions.
    const bool prefecture = v.size() == 5 && v.compare(0, 3, "JP-") == 0 && v[3] >= '0' && v[3] <= '9' &&
                            v[4] >= '0' && v[4] <= '9';
    const bool country = v.size() == 3 && std::all_of(v.begin(), v.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (prefecture || country) {
        o.region = v;
        return;
    }
    r.warn(": [game] region: " + v + " (auto, JP-01..JP-47, ARG, USA ...)");
    o.region = "auto";
}

// Any non-empty node turns the node on, even one that is reported: "7" gives a warning and node 3.
// An empty value leaves it unset.
void read_versus(Reader& r, AppOptions& o) {
    if (const std::string v = r.get("versus", "node"); !v.empty()) {
        o.versus_node_set = true;
        const long n = leading_int(v);
        // Checks the whole text, so "2x" is reported even if a number can be read from its start.
        const bool digits = std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
        o.versus_node = static_cast<int32_t>(std::clamp(n, 0L, 3L));
        if (!digits || n < 0 || n > 3) r.warn(": [versus] node: " + v + " (0, 1, 2, 3)");
    }
    // An out-of-range group goes to the nearest limit without a warning, so 200 becomes 127. The
    // port below is handled differently: a value outside 1..65535 falls back to the default,
    // because the nearest valid port would be an arbitrary one.
    o.versus_group = static_cast<int32_t>(std::clamp(leading_int(r.get("versus", "group", "1")), 1L, 127L));
    o.versus_peer = r.get("versus", "peer");
    o.versus_interface = r.get("versus", "interface");
    const long port = leading_int(r.get("versus", "port", "50765"));
    o.versus_port = port >= 1 && port <= 65535 ? static_cast<int32_t>(port) : 50765;
    r.flag("versus", "multicast", o.versus_multicast);
}

}  // namespace

// Starts from a default record and lets each step overwrite what the file sets. The configuration
// is not const because the steps append to its warnings, whose order therefore follows the order
// of the calls here.
AppOptions options_from_config(AppConfig& config) {
    AppOptions o;
    Reader r(config);

    read_window_first(r, o);
    r.clamped("sound", "volume", o.volume, 0, 100);

    // Fills the three sets already holding their defaults, so actions and slots absent from the
    // file keep them.
    bindings_from_config(config, o.keys, o.pad, o.wheel);
    drive_feel_from_config(config, o.feel);

    r.flag("wheel", "ffb", o.ffb);
    r.percent("wheel", "ffb_strength", o.ffb_strength, 100);
    r.percent("wheel", "ffb_spring", o.ffb_spring, 200);
    r.percent("wheel", "ffb_damper", o.ffb_damper, 200);
    r.flag("wheel", "ffb_reverse", o.ffb_reverse);
    r.flag("pad", "rumble", o.rumble);
    r.percent("pad", "rumble_strength", o.rumble_strength, 100);
    r.flag("pad", "rumble_triggers", o.rumble_triggers);

    r.flag("ui", "hints", o.hints);
    r.word("ui", "glyphs", o.glyphs, {"auto", "xbox", "playstation", "switch", "keyboard"},
           "auto, xbox, playstation, switch, keyboard");
    r.word("window", "perf_overlay", o.perf_overlay, {"off", "fps", "detailed"}, "off, fps, detailed");
    r.clamped("window", "brightness", o.brightness, 50, 150);
    r.clamped("sound", "bgm", o.bgm, 0, 100);
    r.clamped("sound", "se", o.se, 0, 100);
    r.clamped("sound", "engine", o.engine, 0, 100);
    r.clamped("sound", "car_se", o.car_se, 0, 100);
    r.flag("sound", "mute_unfocused", o.mute_unfocused);

    // Stored as written, without a check against known languages; only an empty value is replaced.
    o.language = r.get("game", "language", "en");
    if (o.language.empty()) o.language = "en";
    r.word("game", "menu_timers", o.menu_timers, {"off", "arcade"}, "arcade, off");
    read_region(r, o);
    // The file states the opposite of the field: enabled = off makes offline true. The default
    // true keeps a file without the key online.
    o.offline = !config.flag("network", "enabled", true);
    read_versus(r, o);
    return o;
}

}  // namespace vl
