/*
 * Plays the cues of an event scene on top of the picture: messages, letterings, flash movies, post
 * effects, sounds and slow motion. init reads the cue lists from the scene folder and loads the
 * movies they name. update then moves the layer to a scene time, stepping through skipped frames
 * one by one, and each step first advances the movies and then lets every kind of cue compare its
 * frames with the time. The results are movie states, fade, blur and time scale values, and sound
 * calls; draw paints the fade and the movies. Going back in time resets everything and replays
 * from frame 0.
 */
#include "hud/event_scene_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "audio/sys_sound.h"
#include "base/text.h"
#include "data/folders.h"

namespace vl {

namespace {

// Indexed by the TYPE_ID of a SLOW cue, 0 to 6.
constexpr std::array<float, 7> kSlowScale{0.5f, 0.25f, 0.2f, 0.1f, 0.05f, 0.025f, 0.01f};
constexpr std::array<int32_t, 4> kFilterKind{1, 2, 3, 5};  // post types 1..4
constexpr int kMessageLayouts = 6;

// END_FRAME - START_FRAME without overflow on wild numbers.
int32_t span(const std::string& seed) {
    // The difference is taken in 64 bits and then clamped, because two extreme 32-bit numbers can
    // be further apart than an int holds.
    const int64_t d = int64_t(cutin_ival(seed, "END_FRAME")) - cutin_ival(seed, "START_FRAME");
    return int32_t(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

// A tag that is there but empty counts as absent.
bool has(const std::string& seed, const char* tag) { return !cutin_field(seed, tag).empty(); }

std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = '|';
    return s;
}

// A movie name from the scene file stays inside the flash folder: no "..", no root, no drive.
bool safe_movie_name(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    size_t from = 0;
    while (from <= name.size()) {
        size_t to = name.find_first_of("/\\", from);
        if (to == std::string::npos) to = name.size();
        // Parts between separators are compared whole, so "x/../y" is refused while "x..y" passes.
        if (name.compare(from, to - from, "..") == 0 && to - from == 2) return false;
        from = to + 1;
    }
    return true;
}

// Cues that name the same file share one movie. A failed load is erased again, so that the cue
// functions find no movie for it and pass the cue over.
bool load_movie(std::map<std::string, FlashInOut>& movies, const std::string& base, const std::string& file) {
    if (movies.count(file)) return true;
    if (!safe_movie_name(file)) return false;
    if (movies[file].load(base + file + ".LMD")) return true;
    movies.erase(file);
    return false;
}

}  // namespace

// Looping sounds are played by the shared sound system and would otherwise go on without the layer
// that stops them.
EventSceneLayer::~EventSceneLayer() { stop_loops(); }

bool EventSceneLayer::init(const std::string& folder, const std::string& car) {
    const std::string text = cutin_read_text(folder + "/Event.xmlt");
    if (text.empty()) return false;
    lines = cutin_messages(folder + "/Message.xmlt", car);
    for (const std::string& s : cutin_seeds(text, "MESSAGE")) {
        const int32_t pos = cutin_ival(s, "POS");
        // A message outside the layouts 0 to 5 is dropped here, so every later use of its position
        // names one of the six.
        if (pos < 0 || pos >= kMessageLayouts) continue;
        messages.push_back({cutin_ival(s, "START_FRAME"), span(s), cutin_ival(s, "MES_ID"), pos, cutin_field(s, "FACE_NAME")});
    }
    // A lettering without END_FRAME gets length 0, which letter_cues takes as: leave when the
    // movie itself has finished.
    for (const std::string& s : cutin_seeds(text, "LETTERING"))
        letters.push_back({cutin_ival(s, "START_FRAME"), cutin_ival(s, "ANIM"), cutin_ival(s, "LAYOUT"),
                           has(s, "END_FRAME") ? float(span(s)) : 0.0f, cutin_field(s, "FILE_NAME")});
    for (const std::string& s : cutin_seeds(text, "POST_EFFECT"))
        posts.push_back({cutin_ival(s, "START_FRAME"), cutin_ival(s, "TYPE_ID"), float(span(s)), cutin_fval(s, "START_P"),
                         cutin_fval(s, "END_P"), cutin_fval(s, "C_R"), cutin_fval(s, "C_G"), cutin_fval(s, "C_B"),
                         cutin_fval(s, "BLUR_R")});
    for (const std::string& s : cutin_seeds(text, "SE")) {
        Se e;
        e.start = cutin_ival(s, "START_FRAME");
        e.end = has(s, "END_FRAME") ? cutin_ival(s, "END_FRAME") : e.start;
        e.bank = cutin_ival(s, "BANK");
        e.id = cutin_ival(s, "ID");
        e.loop = cutin_ival(s, "LOOP") == 1;
        // The number identifies the loop when it is stopped, so each looping cue needs its own. It
        // comes from the cue's place in the list: the third sound, if it loops, gets 902.
        e.loop_no = e.loop ? 900 + int32_t(ses.size()) : -1;
        ses.push_back(e);
    }
    for (const std::string& s : cutin_seeds(text, "FLASH"))
        if (has(s, "FILE_NAME")) flashes.push_back({cutin_ival(s, "START_FRAME"), cutin_field(s, "FILE_NAME")});
    for (const std::string& s : cutin_seeds(text, "SLOW"))
        slows.push_back({cutin_ival(s, "START_FRAME"), cutin_ival(s, "TYPE_ID"), float(span(s))});
    base_ = game_root() + "/data_jp/flash/DRIVE/Race/";
    // Needs the cue lists and the base path, so it comes after both.
    load_movies();
    white = make_solid(255, 255, 255, 255);
    // Depends on the cues and not on loaded movies, so sounds, fades and slow motion still work
    // when no movie could be loaded.
    active = !messages.empty() || !letters.empty() || !posts.empty() || !ses.empty() || !flashes.empty() || !slows.empty();
    const long fades = std::count_if(posts.begin(), posts.end(), [](const Post& p) { return p.type == 0; });
    std::fprintf(stderr,
                 "scene: %s: %zu messages on %zu layouts, %zu letterings, %zu post effects (%d fades drawn), %zu lines, "
                 "%zu SE, %zu FLASH movies, %zu SLOW\n",
                 folder.c_str(), messages.size(), layouts.size(), letters.size(), posts.size(), int(fades), lines.size(),
                 ses.size(), flash_movies.size(), slows.size());
    return active;
}

// Loads what the cue lists name and is called again by reset. Failed movies leave no entry in the
// maps, so the sets of tried names are what keeps each failure from being repeated for every cue
// that shares the name.
void EventSceneLayer::load_movies() {
    std::set<int> tried;
    for (const Message& m : messages) {
        if (layouts.count(m.pos) || !tried.insert(m.pos).second) continue;
        FlashInOut& l = layouts[m.pos];
        if (l.load(base_ + "EVENT/EVENT_CUTIN" + two_digits(m.pos) + ".LMD"))
            l.text_name = "event_cutin_selif_" + two_digits(m.pos);
        else
            layouts.erase(m.pos);
    }
    std::set<std::string> tried_files;
    for (const Letter& l : letters)
        if (tried_files.insert(l.file).second) load_movie(letter_movies, base_, l.file);
    tried_files.clear();
    for (const Flash& f : flashes)
        if (tried_files.insert(f.file).second && !load_movie(flash_movies, base_, f.file))
            std::fprintf(stderr, "scene: FLASH %s not loaded\n", f.file.c_str());
}

// Brings the layer to time t. From 10.5 to 13.2 it steps 11, 12 and 13 and then 13.2, so that no
// cue is jumped over and the movies advance frame by frame. A step of up to one frame is taken
// directly, with a small margin for rounding. The same time twice does nothing, and a value that
// is not finite is ignored because the catch-up loop could not handle it.
void EventSceneLayer::update(double t) {
    if (!active || !std::isfinite(t)) return;
    if (time > t) reset();
    if (time == t) return;
    if (time < 0 || t - time > 1.000001)
        for (double k = std::floor(time) + 1; k < t; ++k) {
            // When the layer starts in the middle of a scene, the frames before t are replayed
            // silently; otherwise all earlier sounds would start at once. A gap during normal play
            // keeps its sounds.
            mute = time < 0;
            step(float(k));
        }
    mute = false;
    step(float(t));
    time = t;
}

// Most cues compare their start with the time of the previous step, p, and so act one step late:
// in whole-frame steps a message starting at 30 enters at step 31. Sounds and slow motion go by
// the current time. Movies advance before the cues run, so one that is started now takes its first
// step next time. prev may change only at the end, when all cues have used it.
void EventSceneLayer::step(float x) {
    const int a = int(std::floor(x));
    const float p = prev;
    step_layouts(a);
    flash_cues(a, p);
    slow_cues(x, p);
    letter_cues(a, p);
    message_cues(a, p);
    post_cues(x, p);
    se_cues(a, x, p);
    prev = x;
}

void EventSceneLayer::changed(const std::string& clip, const std::string& name, int value) {
    if (on_change) on_change(clip, name, value);
}

void EventSceneLayer::step_layouts(int frame) {
    for (auto& [pos, l] : layouts)
        if (const int v = l.step()) {
            const std::string clip = "EVENT/EVENT_CUTIN" + two_digits(pos);
            std::fprintf(stderr, "scene: frame %d: %s get_scene_inout = %d\n", frame, clip.c_str(), v);
            changed(clip, "get_scene_inout", v);
        }
    for (auto* movies : {&letter_movies, &flash_movies})
        for (auto& [file, m] : *movies)
            if (const int v = m.step()) {
                std::fprintf(stderr, "scene: frame %d: %s get_scene_inout = %d\n", frame, file.c_str(), v);
                changed(file, "get_scene_inout", v);
            }
}

void EventSceneLayer::flash_cues(int a, float p) {
    for (Flash& f : flashes) {
        const auto it = flash_movies.find(f.file);
        if (it == flash_movies.end()) continue;
        FlashInOut& m = it->second;
        // State 1 means the movie has been started. Once out_done reports true it is sent out, and
        // done then keeps it from starting again until the time is back before its start.
        if (f.state == 1) {
            if (!m.out_done()) continue;
            m.out();
            f.state = 0;
            f.done = 1;
            std::fprintf(stderr, "scene: frame %d: FLASH %s out\n", a, f.file.c_str());
        } else if (p < float(f.start)) {
            f.state = f.done = 0;
        } else if (f.done == 0) {
            m.in();
            f.state = 1;
            std::fprintf(stderr, "scene: frame %d: FLASH %s in\n", a, f.file.c_str());
        }
    }
}

void EventSceneLayer::slow_cues(float x, float p) {
    // Set back on every step, so the normal speed returns by itself when no cue applies. If
    // several apply, the last in the list decides.
    time_scale = 1;
    if (!(p <= x)) return;
    for (const Slow& s : slows)
        if (s.type >= 0 && s.type < int(kSlowScale.size()) && float(s.start) <= x && x <= float(s.start) + s.length - time_scale)
            time_scale = kSlowScale[size_t(s.type)];
}

void EventSceneLayer::letter_cues(int a, float p) {
    for (Letter& l : letters) {
        const auto it = letter_movies.find(l.file);
        if (it == letter_movies.end()) continue;
        FlashInOut& m = it->second;
        // With a length, the lettering ends at a fixed time: start 40 and length 25 end it once p
        // reaches 65. Without one, it counts as ended as soon as it has entered, and the test
        // below then waits for the movie's out_done.
        const bool ended = l.length != 0 ? double(p) >= double(l.start) + std::trunc(double(l.length))
                                         : l.entered == 1 && p >= float(l.start);
        if (ended) {
            // left makes sure that out is called once and not on every step after the end.
            if (l.left != 0 || (l.length == 0 && !m.out_done())) continue;
            m.out();
            l.left = 1;
            std::fprintf(stderr, "scene: frame %d: lettering %s out\n", a, l.file.c_str());
            continue;
        }
        l.left = 0;
        if (p < float(l.start)) {
            l.entered = 0;
        } else if (l.entered == 0) {
            // Animation and layout are set before in, so the movie has them when it starts.
            m.set("set_anim", l.anim);
            m.set("set_layout", l.layout);
            m.in();
            l.entered = 1;
            changed(l.file, "set_anim", l.anim);
            changed(l.file, "set_layout", l.layout);
            std::fprintf(stderr, "scene: frame %d: %s set_anim = %d\nscene: frame %d: %s set_layout = %d\n", a,
                         l.file.c_str(), l.anim, a, l.file.c_str(), l.layout);
        }
    }
}

// Messages with the same position share one layout movie. If one ends at 50 and the next in the
// list starts at 50, the same step calls out for the first and then in for the second. The entered
// and left flags limit each call to one per pass.
void EventSceneLayer::message_cues(int a, float p) {
    for (Message& m : messages) {
        const auto it = layouts.find(m.pos);
        if (it == layouts.end()) continue;
        FlashInOut& l = it->second;
        // Added as doubles, since start plus length can exceed the range of an int.
        const double end = double(m.start) + m.length;
        if (double(p) < end) {
            m.left = 0;
            if (p < float(m.start)) {
                m.entered = 0;
                continue;
            }
            if (m.entered != 0) continue;
            // Without a face name, or when the picture cannot be read, the layout's atlas is not
            // touched.
            if (!m.face.empty())
                if (const GpuTexture* t = cutin_face(m.face)) l.renderer.replace_atlas("event_cutin_face_r000.tga", *t);
            // A message number outside the loaded lines shows an empty text, but the layout still
            // comes in.
            const std::string line =
                m.mes_id >= 0 && size_t(m.mes_id) < lines.size() ? lines[size_t(m.mes_id)] : std::string();
            if (l.movie) l.movie->texts[l.text_name] = line;
            l.in();
            m.entered = 1;
            std::fprintf(stderr, "scene: frame %d: message %d on EVENT_CUTIN%02d, face %s \"%s\"\n", a, m.mes_id, m.pos,
                         m.face.c_str(), one_line(line).c_str());
        } else if (m.left == 0) {
            l.out();
            m.left = 1;
            std::fprintf(stderr, "scene: frame %d: EVENT_CUTIN%02d out\n", a, m.pos);
        }
    }
}

void EventSceneLayer::post_cues(float x, float p) {
    // Fade and filter are worked out afresh on every step. They exclude each other, and where
    // active cues overlap the last one in the list wins.
    fade_on = false;
    blur_kind = 0;
    for (const Post& c : posts) {
        if (c.type < 0 || c.type > 4 || !(float(c.start) <= x && x <= float(c.start) + c.length)) continue;
        // The window is tested with the current time, but progress is taken from the previous one:
        // start 10 and length 20 at step 20 with p = 19 give 9 / 20 = 0.45. Length 0 would divide
        // by zero and uses the start value instead.
        const float s = c.length != 0 ? (p - float(c.start)) / c.length : 0.0f;
        const float v = c.start_p + (c.end_p - c.start_p) * s;
        if (c.type == 0) {
            fade_r = c.c_r;
            fade_g = c.c_g;
            fade_b = c.c_b;
            fade_alpha = v;
            fade_on = true;
            blur_kind = 0;
        } else {
            blur_kind = kFilterKind[size_t(c.type - 1)];
            // Type 4 alone scales its strength by the cue's blur radius value.
            blur_amount = c.type == 4 ? v * c.blur_r : v;
            fade_on = false;
        }
    }
}

void EventSceneLayer::se_cues(int a, float x, float p) {
    if (!(p < x)) return;
    for (Se& e : ses) {
        // Several steps can fall within one frame, so playing keeps the sound from starting twice.
        // For a single sound the flag stays set until reset; for a loop it also tells that there
        // is something to stop.
        if (e.start == a && !e.playing && !mute) {
            e.playing = true;
            if (e.loop)
                audio::sys_sound().se_loop(e.id, e.loop_no, e.bank);
            else
                audio::sys_sound().se(e.id, e.bank);
            std::fprintf(stderr, "scene: frame %d: SE %d / %d%s\n", a, e.bank, e.id, e.loop ? " (loop)" : "");
        }
        // The end frame itself still sounds: a loop ending at 80 is stopped at frame 81.
        if (e.loop && e.playing && e.end < a) {
            audio::sys_sound().se_loop_stop(e.loop_no);
            e.playing = false;
        }
    }
}

void EventSceneLayer::draw(const RenderTarget& target) {
    if (!active) return;
    if (fade_on && fade_alpha > 0) {
        // The fade is painted with the renderer of the first movie at hand, so with no movie
        // loaded there is no fade. It comes before the movies, which therefore stay visible above
        // it, messages on top.
        UiRenderer* r = !layouts.empty()         ? &layouts.begin()->second.renderer
                        : !letter_movies.empty() ? &letter_movies.begin()->second.renderer
                        : !flash_movies.empty()  ? &flash_movies.begin()->second.renderer
                                                 : nullptr;
        if (r) r->blit(target, white, {fade_r, fade_g, fade_b, std::min(fade_alpha, 1.0f)});
    }
    for (auto& [file, m] : flash_movies) m.draw(target);
    for (auto& [file, m] : letter_movies) m.draw(target);
    for (auto& [pos, l] : layouts) l.draw(target);
}

void EventSceneLayer::stop_loops() {
    for (Se& e : ses)
        if (e.loop && e.playing) {
            audio::sys_sound().se_loop_stop(e.loop_no);
            e.playing = false;
        }
}

void EventSceneLayer::reset() {
    // Must come before the playing flags are cleared, because they tell which loops are still
    // running.
    stop_loops();
    for (Se& e : ses) e.playing = false;
    for (Message& m : messages) m.entered = m.left = 0;
    for (Letter& l : letters) l.entered = l.left = 0;
    // The movies are thrown away and loaded again, so each starts from its beginning and no texts
    // or faces from the earlier pass remain.
    layouts.clear();
    letter_movies.clear();
    flash_movies.clear();
    load_movies();
    for (Flash& f : flashes) f.state = f.done = 0;
    prev = -1;
    fade_on = false;
    // A negative time makes the next update replay from frame 0 with the sounds muted, as on a
    // first start.
    time = -1;
    time_scale = 1;
}

}  // namespace vl
