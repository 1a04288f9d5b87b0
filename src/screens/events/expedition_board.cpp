// The expedition board: the board movie walks the car's marker by the race's moves; the screen tells it
// where the marker stands, reads back where it stopped and settles each stop from the board data (prizes,
// move and stamp roulettes, the parts-get window, stamps through the stamp-sheet player). When the movie
// cannot show the walk, the walk is awarded from the board data alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/counts.h"
#include "base/switches.h"
#include "data/folders.h"
#include "data/nut.h"
#include "flow/card/card.h"
#include "flow/driver/flow.h"
#include "flow/results/honours.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "flow/driver/screen_registry.h"
#include "flow/server/server_expedition.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "screens/attract/update_news.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"
#include "screens/events/expedition.h"
#include "screens/events/stamp_player.h"
#include "screens/events/sugoroku.h"
#include "ui/as_value.h"

namespace vl {

namespace {

namespace sg = sugoroku;

// Upper bound of the points total, applied after each saturated add.
constexpr int kSugorokuMax = 1048576;
constexpr int kInLimit = 90;
constexpr int kOutLimit = 60;
constexpr int kWalkPause = 60;        // after the board came in
constexpr int kMaxSegments = 32;
constexpr int kMaxRoulettes = 8;
constexpr int kMaxParts = 16;
constexpr int kRouletteIdle = 120;
constexpr int kRouletteLimit = 600;
constexpr int kRouletteShown = 180;
constexpr int kPartsShown = 300;
constexpr int kMaxStamps = 50;

// The first GOAL point strictly between from and to; `to` when there is none.
int walk_end(int from, int to) {
    // Both ends are left out: from 10 to 15 with a GOAL on 12 gives 12, while a GOAL on 10 or 15
    // still gives 15.
    for (int p = from + 1; p < to; ++p)
        if (sg::square_type(sg::pos_of_points(p)) == sg::kGoal) return p;
    return to;
}

// Runs as a chain of frame stamps, each -1 until its moment came: board in, walk started,
// finished, out. While walking, at most one of the roulette, the stamp player and the parts window
// is active, because step_stop starts them and is not called while one runs. Each hands the
// remaining moves back to the board, which waits at control_anime00 0 until resume_at lets it go
// on.
class ExpeditionSugorokuScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override;

private:
    void write_board(int moves, int add_moves, int add_type);
    void walk(FlowContext& ctx);
    void award(FlowContext& ctx, const sg::Pos& at, int script_type);
    void start_respin(Flow& flow, int kind);
    void end_respin(Flow& flow, int result);
    void start_getparts(Flow& flow, int item);
    void finish_getparts(Flow& flow);
    void finish();
    void step_stop(Flow& flow);
    void step_roulette(Flow& flow, const FlowInput& in);
    void step_parts(Flow& flow, const FlowInput& in);
    std::string next(FlowContext& ctx) const {
        return ctx.result.trophies_gained >= 1 ? std::string("ghost_trophy") : levelup_and_honor_next(ctx);
    }

    int start_frame = -1, elapsed = 0;
    int in_at = -1, walk_at = -1, resume_at = -1, finished_at = -1, out_at = -1;
    int segments = 0, stops = 0;
    // Points count squares from the board's start. expected_points is where the board data says
    // the walk ends; a ROULETTE square moves it further.
    int from_points = 0, expected_points = 0;
    int country = 8;
    std::unique_ptr<MenuLayer> roulette_layer;
    bool roulette_active = false;
    int roulette_start = 0;
    int roulette_in = -1, roulette_spin = -1, roulette_idle = -1, roulette_result_at = -1, roulette_out = -1;
    int roulette_result = -1;
    // Index 0 to 5 of the stop the roulette movie is told to land on.
    int roulette_stop = 0;
    int moves_left = 0;
    int roulettes = 0;
    int roulette_kind = 4;
    stamps::Player stamp_player;
    bool stamps_running = false;
    std::unique_ptr<MenuLayer> parts_layer;
    int parts_at = -1, parts_out = -1;
    // Moves to go on with once the window or the stamps are over; 0 or less ends the walk. Must be
    // set before finish_getparts can run.
    int moves_after_parts = -1;
    int parts_shown = 0;
    bool walking = false;
    bool finished = false;
    sg::Pos pos;
    MenuLayer board_layer;
};

void ExpeditionSugorokuScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    net_expedition_race(ctx);
    if (!flow.background_shown) flow.background_in();
    const std::optional<int32_t> env_moves = switch_int("VL_SUGOROKU_MOVES");
    // The switch supplies a walk when the race gave none. It raises the total as well, so the
    // subtraction below still finds the old place: 40 points and 7 moves become 47, and 47 - 7 is
    // 40 again.
    if (env_moves && ctx.expedition_moves < 1) {
        const int moves = std::max(0, *env_moves);
        ctx.expedition_moves = moves;
        ctx.expedition_sugoroku = std::min(saturated_add(ctx.expedition_sugoroku, moves), kSugorokuMax);
    }
    const int moves = ctx.expedition_moves;
    // With no board data or no moves the movie is not loaded, and the first tick goes straight to
    // the next screen.
    if (!sg::loaded() || moves <= 0) return;
    // The total already holds this race's moves, so taking them off gives the square the marker
    // starts from.
    from_points = std::max(0, ctx.expedition_sugoroku - moves);
    if (const std::optional<int32_t> env_from = switch_int("VL_SUGOROKU_FROM"))
        from_points = std::clamp(*env_from, 0, kSugorokuMax);
    // A walk that ended on a GOAL goes on from the square behind it.
    if (sg::square_type(sg::pos_of_points(from_points)) == sg::kGoal) ++from_points;
    pos = sg::pos_of_points(from_points);
    // From 40 with 7 moves this is 47, or 44 if a GOAL lies on 44. It is worked out before the
    // movie loads because walk() needs it when the load fails.
    expected_points = walk_end(from_points, from_points + moves);
    country = sg::country_index(ctx.expedition_against);
    if (!board_layer.load("DRIVE/ghost_battle/B171_07_03_SUGOROKU00", 10)) return;
    char name[96];
    // The texture files count from 0 and country from 1: country 8 takes the file ending in 07.
    std::snprintf(name, sizeof name, "cmn_sugoroku_title_bg%02d.nut", country - 1);
    const GpuTexture& bg =
        cached_texture(game_root() + "/data_jp/menu/menuTex/ghost_battle_expedition_wallpaper/" + name);
    // A width of 0 means there is no usable texture, and the movie keeps its own picture.
    if (bg.width > 0) board_layer.replace_atlas("cmn_sugoroku_title_bg00.tga", bg);
    std::snprintf(name, sizeof name, "cmn_sugoroku_vs_title00_%02d.nut", country - 1);
    const GpuTexture& title = cached_texture(game_root() + "/data_jp/menu/menuTex/ghost_expedition/" + name);
    if (title.width > 0) board_layer.replace_atlas("cmn_sugoroku_vs_title00_00.tga", title);
    write_board(moves, 0, 0);
    // 0 holds the marker still and 1 lets it walk; tick sets the 1 after the board is in and the
    // pause is over.
    board_layer.set("control_anime00", 0.0);
    std::fprintf(stderr,
                 "flow: expedition sugoroku: from point %d (stage %d page %d square %d round %d, %s), %d moves -> the "
                 "port expects point %d\n",
                 from_points, pos.stage, pos.page, pos.square, pos.round, sg::square_name(sg::square_type(pos)), moves,
                 expected_points);
}

void ExpeditionSugorokuScreen::layers(std::vector<MenuLayer*>& out) {
    list_loaded(out, {&board_layer});
    // The layer objects outlive their use and are replaced at the next start, so the active flags,
    // not the pointers, decide what is listed.
    if (roulette_active && roulette_layer) list_loaded(out, {roulette_layer.get()});
    if (parts_at >= 0 && parts_layer) list_loaded(out, {parts_layer.get()});
    if (stamps_running)
        if (MenuLayer* l = stamp_player.layer()) out.push_back(l);
}

// Puts the marker's place and the moves to walk into the movie. Callers update pos first and set
// control_anime00 to 0 afterwards. add_moves and add_type are non-zero after a ROULETTE square
// only, where the won moves are passed apart from the rest.
void ExpeditionSugorokuScreen::write_board(int moves, int add_moves, int add_type) {
    board_layer.set("piece_put_pos00", pos.square);
    board_layer.set("move_num00", moves);
    board_layer.set("add_move_num00", add_moves);
    board_layer.set("add_move_type00", add_type);
    board_layer.set("stage_number_sel00", pos.stage);
    // 0 for the first page of a stage's first round, 1 for every other page.
    board_layer.set("start_page00", pos.page == 0 && pos.round == 0 ? 0 : 1);
    for (int i = 0; i < 3; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "sgrk_mass_states%02d", i);
        board_layer.set(key, as::Value::string(sg::mass_states(pos, i)));
    }
}

// Gives the prize of one square by the board data. script_type is the square the movie claims, or
// -1 without a movie; a difference is logged and changes nothing.
void ExpeditionSugorokuScreen::award(FlowContext& ctx, const sg::Pos& at, int script_type) {
    const int type = sg::square_type(at);
    const sg::Item item = sg::item_at(at, ctx.expedition_id, country);
    const bool differs = script_type >= 0 && script_type != type;
    std::fprintf(stderr, "flow: expedition sugoroku: stop on point %d, %s%s; item %d:%d (prize type %d)\n",
                 sg::points_of(at), sg::square_name(type), differs ? " (the script says otherwise)" : "",
                 item.category, item.id, sg::prize_type(item));
    if (item.category <= 0) return;
    // Overwritten by each prize, so after several stops it holds the last one.
    ctx.expedition_award[0] = item.category;
    ctx.expedition_award[1] = item.id;
    FlowCar* car = ctx.card_car();
    // Category 99 is a title, kept as text: an unknown id with no text, or a title the car already
    // has, is not added.
    if (item.category == 99) {
        const std::string text = honor_title(item.id);
        if (car && !text.empty() && std::find(car->titles.begin(), car->titles.end(), text) == car->titles.end())
            car->titles.push_back(text);
        std::fprintf(stderr, "flow: expedition sugoroku: title %d \"%s\"\n", item.id, text.c_str());
    } else if (item.category == 202 || item.category == 203 || (item.category == 27 && type == sg::kGoal)) {
        ctx.expedition_items.emplace_back(item.category, item.id);
    } else if (car && !car->has_item(item.category, item.id)) {
        car->items.emplace_back(item.category, item.id);
    }
}

// Settles the walk without the movie. It awards each square with a prize on the way, not just the
// last one, and spins no roulettes. Setting finished keeps tick from running it again.
void ExpeditionSugorokuScreen::walk(FlowContext& ctx) {
    finished = true;
    for (int p = from_points + 1; p <= expected_points; ++p) {
        const sg::Pos at = sg::pos_of_points(p);
        if (p == expected_points || sg::item_at(at, ctx.expedition_id, country).category > 0) award(ctx, at, -1);
    }
}

// finished_at starts the closing wait in tick: gas counts from 20 frames on, and at 120 the board
// goes out by itself.
void ExpeditionSugorokuScreen::finish() {
    finished = true;
    finished_at = elapsed;
    std::fprintf(stderr, "flow: expedition sugoroku: landed on point %d (the port expected %d)\n", sg::points_of(pos),
                 expected_points);
}

// Kind is both the movie's message number and the meaning of the result: 4 wins extra moves, 5 and
// 6 win stamps. moves_left must be set before the call, since a failed load goes straight to
// end_respin.
void ExpeditionSugorokuScreen::start_respin(Flow& flow, int kind) {
    roulette_layer = std::make_unique<MenuLayer>();
    ++roulettes;
    roulette_kind = kind;
    roulette_active = true;
    roulette_start = elapsed;
    roulette_in = roulette_spin = roulette_idle = roulette_result_at = roulette_out = -1;
    roulette_result = -1;
    // 7 leaves 1 modulo 6, so a further roulette within the same second lands one stop on: if the
    // time leaves 2, the first gets stop 3 and the second stop 4. Unsigned arithmetic keeps the
    // result within 0 to 5.
    roulette_stop = int((uint32_t(std::time(nullptr)) + 7u * uint32_t(roulettes)) % 6u);
    if (const std::optional<int32_t> env_stop = switch_int("VL_SUGOROKU_STOP"))
        roulette_stop = std::clamp(*env_stop, 0, 5);
    // The result the table gives for this stop, used when the movie does not load; step_roulette
    // looks it up again if the movie reports nothing.
    const int table = expedition_roulette_moves(kind, roulette_stop);
    if (!roulette_layer->load("DRIVE/ghost_battle/B171_07_01_MSG_ROULETTE00", 11)) {
        end_respin(flow, table);
        return;
    }
    roulette_layer->set("msg_select00", kind);
    roulette_layer->set("stop_pos00", roulette_stop);
    roulette_layer->set("wanted_num", 0.0);
    roulette_layer->set("roulette_start00", 0.0);
    std::fprintf(stderr, "flow: frame %d: expedition sugoroku: %s square, the roulette (msg %d, stop %d, the port's result %d)\n",
                 flow.frame, kind == 4 ? "ROULETTE" : kind == 5 ? "STAMP" : "BIG_STAMP", kind, roulette_stop, table);
}

void ExpeditionSugorokuScreen::end_respin(Flow& flow, int result) {
    FlowContext& ctx = flow.context;
    roulette_active = false;
    if (roulette_kind == 4) {
        // The won moves count towards the stored total too, so the next race starts from the right
        // square. On point 50 with 3 won and 2 left the walk is expected to end on 55, or on a
        // GOAL before it.
        const int r = std::max(result, 0);
        ctx.expedition_sugoroku = std::min(saturated_add(ctx.expedition_sugoroku, r), kSugorokuMax);
        const int p = sg::points_of(pos);
        expected_points = walk_end(p, p + r + moves_left);
        write_board(moves_left, r, 1);
        board_layer.set("control_anime00", 0.0);
        resume_at = elapsed;
        return;
    }
    // For the stamp squares the result is a number of stamps, held within 0 and 50. The walk goes
    // on when the player's tick returns true.
    std::vector<stamps::Pending> pending(size_t(std::clamp(result, 0, kMaxStamps)));
    for (stamps::Pending& s : pending) s.kind = 3;  // a stamp won on the expedition board
    stamps_running = true;
    stamp_player.start(ctx.card_car(), pending, &ctx.expedition_items, ctx.stamps_added);
}

void ExpeditionSugorokuScreen::start_getparts(Flow& flow, int item) {
    parts_layer = std::make_unique<MenuLayer>();
    // Set before the load, because finish_getparts resets it to -1 when the movie fails; the other
    // order would leave a window open that has no movie.
    parts_at = elapsed;
    parts_out = -1;
    ++parts_shown;
    if (parts_layer->load("DRIVE/ghost_battle/B171_07_06_GETPARTS00", 11))
        setup_getparts(*parts_layer, flow.context, item, 0);
    else
        finish_getparts(flow);
}

// The common way back to the board after a parts window and after the stamps: it ends the walk or
// sets up the next segment with moves_after_parts.
void ExpeditionSugorokuScreen::finish_getparts(Flow&) {
    parts_at = -1;
    if (moves_after_parts <= 0) {
        finish();
        return;
    }
    write_board(moves_after_parts, 0, 0);
    board_layer.set("control_anime00", 0.0);
    resume_at = elapsed;
}

// A stop the movie reported: the marker's new place, its award and what the square starts.
void ExpeditionSugorokuScreen::step_stop(Flow& flow) {
    FlowContext& ctx = flow.context;
    const int anim = layer_int(board_layer, "flg_Anime");
    // flg_Anime is 1 while the marker walks and 2 when it stands. A stop counts only after a 1 was
    // seen, otherwise the 2 left from the previous stop would be settled, and awarded, a second
    // time.
    if (anim == 1) walking = true;
    if (!walking || anim != 2) return;
    walking = false;
    const int q = layer_int(board_layer, "piece_now_pos00"), r = layer_int(board_layer, "page_move_cnt00");
    const int s = layer_int(board_layer, "remaining_mv_num00"), u = layer_int(board_layer, "sgrk_result00");
    // The movie reports how many pages it turned, not which page it is on. In a stage of 3 pages,
    // one turn from page 2 gives page 0 of the next stage, or page 0 of the next round in the last
    // stage. A negative count turns none.
    for (int i = 0; i < r; ++i) {
        if (++pos.page >= sg::page_count(pos.stage)) {
            pos.page = 0;
            // Past a stage's last page: the next round of the last stage, else the next stage.
            if (pos.stage + 1 < sg::stage_count()) {
                ++pos.stage;
                pos.round = 0;
            } else {
                ++pos.round;
            }
        }
    }
    pos.square = q;
    std::fprintf(stderr,
                 "flow: frame %d: expedition sugoroku: stopped on square %d (%d pages on: stage %d page %d round %d), "
                 "sgrk_result00 %d (%s), %d moves left\n",
                 flow.frame, q, std::max(r, 0), pos.stage, pos.page, pos.round, u, sg::square_name(u), std::max(s, 0));
    // Needs pos complete, page and square, since the prize is looked up by it. It comes before the
    // windows, so a prize whose window is not shown is still given.
    award(ctx, pos, u);
    ++stops;
    const int type = sg::square_type(pos);
    const sg::Item item = sg::item_at(pos, ctx.expedition_id, country);
    const int prize = sg::prize_type(item);
    // Bounds a walk that keeps landing on roulettes to 8 spins and 32 segments. Beyond that the
    // square is treated like a plain one and the remaining moves go on.
    const bool spins_left = segments <= kMaxSegments - 1 && roulettes <= kMaxRoulettes - 1;
    if (type == sg::kRoulette && spins_left) {
        moves_left = std::max(s, 0);
        start_respin(flow, 4);
        return;
    }
    if ((type == sg::kStamp || type == sg::kBigStamp) && spins_left) {
        moves_left = std::max(s, 0);
        start_respin(flow, type == sg::kStamp ? 5 : 6);
        return;
    }
    // Which window the prize type opens. Item 0 is a real window, so -1 stands for none: a
    // treasure box of type 4 opens 0, one of type 3 opens nothing. A GOAL has a window for every
    // type.
    int parts_item = -1;
    if (type == sg::kGoal) parts_item = prize == 5 ? 7 : prize == 7 ? 9 : 8;
    if (type == sg::kTreasureBox) parts_item = prize == 1 ? 10 : prize == 2 ? 11 : prize == 4 ? 0 : prize == 5 ? 7 : -1;
    if (item.category >= 1 && parts_item >= 0 && parts_at < 0 && parts_shown <= kMaxParts - 1) {
        // A GOAL ends the walk even with moves left, as do the last move and the segment limit; -1
        // tells finish_getparts so.
        moves_after_parts = s < 1 || type == sg::kGoal || segments > kMaxSegments - 1 ? -1 : s;
        start_getparts(flow, parts_item);
        return;
    }
    if (s < 1 || segments > kMaxSegments - 1 || type == sg::kGoal) {
        finish();
        return;
    }
    write_board(s, 0, 0);
    board_layer.set("control_anime00", 0.0);
    // A prize without a window holds the marker 60 frames longer, so it moves on after 62 frames
    // instead of 2.
    resume_at = elapsed + (item.category > 0 ? 60 : 0);
}

// Goes through in, spin, result and out, each stored as frames since the roulette started. Every
// wait has a limit, so a movie that fails to report cannot hold up the board.
void ExpeditionSugorokuScreen::step_roulette(Flow& flow, const FlowInput& in) {
    MenuLayer& l = *roulette_layer;
    const int d = elapsed - roulette_start;
    if (d == 1) l.in();
    if (roulette_in == -1 && d >= 1 && (layer_flag(l, "get_scene_flag_in") || d >= kInLimit)) roulette_in = d;
    const int anim = layer_int(l, "flg_Anime");
    // The spin starts by the movie itself, by gas, after 120 frames in the waiting state, or 600
    // frames past the first chance. If it came in at 30, gas counts from 40; waiting seen at 40
    // spins at 160, and a movie showing neither state spins at 640.
    if (roulette_in >= 0 && roulette_spin == -1 && d - roulette_in >= 10) {
        if (anim == 1) {
            roulette_spin = d;
        } else if (key_pressed(in, FlowKey::gas)) {
            menu_tone(kToneDecide);
            l.set("roulette_start00", 1.0);
            roulette_spin = d;
        } else if (anim == 2) {
            if (roulette_idle == -1) roulette_idle = d;
            else if (d - roulette_idle >= kRouletteIdle) {
                l.set("roulette_start00", 1.0);
                roulette_spin = d;
            }
        } else if (d - roulette_in >= 10 + kRouletteLimit) {
            // A movie that never shows its waiting state still spins.
            l.set("roulette_start00", 1.0);
            roulette_spin = d;
        }
    }
    if (roulette_spin >= 0 && roulette_result_at == -1) {
        const double r = l.number("roulette_result00");
        // 0 and NaN both mean no result yet. After 600 frames the table's value for the chosen
        // stop is taken instead.
        if (!std::isnan(r) && r != 0) {
            roulette_result = int(r);
            roulette_result_at = d;
        } else if (d - roulette_spin >= kRouletteLimit) {
            roulette_result = expedition_roulette_moves(roulette_kind, roulette_stop);
            roulette_result_at = d;
        }
    }
    // The result stays at least 20 frames, so the gas press that started the spin cannot also
    // close it; at 180 it closes by itself.
    if (roulette_result_at >= 0 && roulette_out == -1 && d - roulette_result_at >= 20) {
        if (key_pressed(in, FlowKey::gas)) {
            menu_tone(kToneDecide);
            roulette_out = d;
        } else if (d - roulette_result_at >= kRouletteShown) {
            roulette_out = d;
        }
        if (roulette_out >= 0) l.out();
    }
    l.tick();
    // Asking for a later frame than roulette_out gives the movie a tick after out() before its
    // flag is believed.
    if (roulette_out >= 0 && d > roulette_out && (layer_flag(l, "get_scene_flag_out") || d - roulette_out >= kOutLimit)) {
        std::fprintf(stderr, "flow: frame %d: expedition sugoroku: the roulette (msg %d): %d (the port's %d)\n",
                     flow.frame, roulette_kind, roulette_result,
                     expedition_roulette_moves(roulette_kind, roulette_stop));
        // The layer is not released here, so the reference above stays valid until the next
        // roulette replaces it.
        end_respin(flow, roulette_result);
    }
}

void ExpeditionSugorokuScreen::step_parts(Flow& flow, const FlowInput& in) {
    MenuLayer& l = *parts_layer;
    const int p = elapsed - parts_at;
    if (p == 1) l.in();
    if (p >= 31 && parts_out == -1) {
        const bool pressed = key_pressed(in, FlowKey::gas);
        // Before frame 300 gas counts only once the movie shows its resting state, flg_Anime 2;
        // from 300 on the window closes with or without a press, and the press just adds the tone.
        if (pressed && (layer_int(l, "flg_Anime") == 2 || p >= kPartsShown)) {
            menu_tone(kToneDecide);
            parts_out = p;
        } else if (!pressed && p >= kPartsShown) {
            parts_out = p;
        }
        if (parts_out >= 0) l.out();
    }
    l.tick();
    if (parts_out >= 0 && p > parts_out && (layer_flag(l, "get_scene_flag_out") || p - parts_out >= kOutLimit)) {
        std::fprintf(stderr, "flow: frame %d: expedition sugoroku: B171_7_6 out\n", flow.frame);
        finish_getparts(flow);
    }
}

std::string ExpeditionSugorokuScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    // The board did not load: either there is nothing to walk, or the movie is missing and the
    // prizes are given from the board data before leaving.
    if (!board_layer.loaded()) {
        if (sg::loaded() && ctx.expedition_moves > 0 && !finished) walk(ctx);
        return next(ctx);
    }
    if (start_frame < 0) start_frame = flow.frame;
    elapsed = flow.frame - start_frame;
    if (elapsed == 1) board_layer.in();
    if (in_at == -1 && elapsed >= 1 && (layer_flag(board_layer, "get_scene_flag_in") || elapsed >= kInLimit))
        in_at = elapsed;
    if (in_at >= 0 && walk_at == -1 && elapsed - in_at >= kWalkPause) {
        board_layer.set("control_anime00", 1.0);
        walk_at = elapsed;
        segments = 1;
    }
    if (walk_at >= 0 && !finished) {
        // Tested in this order so that whatever a stop starts is stepped in the same tick, at its
        // frame 0; the layers come in at frame 1.
        if (!roulette_active && !stamps_running && parts_at < 0) step_stop(flow);
        if (roulette_active) step_roulette(flow, in);
        if (stamps_running && stamp_player.tick(flow, in)) {
            stamps_running = false;
            // The moves left over from before the stamp roulette become the next segment, unless
            // the segment limit is reached.
            moves_after_parts = moves_left < 1 || segments >= kMaxSegments ? -1 : moves_left;
            finish_getparts(flow);
        }
        if (parts_at >= 0) step_parts(flow, in);
        // The board is ticked twice with control_anime00 at 0 before it gets the 1, so the movie
        // sees a new start and not an unbroken 1.
        if (resume_at >= 0 && elapsed - resume_at >= 2) {
            board_layer.set("control_anime00", 1.0);
            resume_at = -1;
            ++segments;
        }
        // Time limit for the whole walk, 900 frames longer for each roulette and parts window: two
        // roulettes and one window give 4500 frames.
        if (!finished && !roulette_active && parts_at < 0 && !stamps_running &&
            elapsed - walk_at >= (roulettes + parts_shown) * 900 + 1800) {
            std::fprintf(stderr, "flow: frame %d: expedition sugoroku: the board did not finish\n", flow.frame);
            // Only when no stop was settled; after one, walk() would give its prizes again from
            // the starting square.
            if (stops == 0) walk(ctx);
            finished = true;
            finished_at = elapsed;
        }
    }
    if (finished && finished_at >= 0) {
        // out() runs in this branch and the out flag is read in the other, so the flag is first
        // looked at a frame later, after a tick.
        if (out_at == -1 && elapsed - finished_at >= 20) {
            if (key_pressed(in, FlowKey::gas)) {
                menu_tone(kToneDecide);
                out_at = elapsed;
            } else if (elapsed - finished_at >= 120) {
                out_at = elapsed;
            }
            if (out_at >= 0) board_layer.out();
        } else if (out_at >= 0 && elapsed > out_at &&
                   (layer_flag(board_layer, "get_scene_flag_out") || elapsed - out_at >= kOutLimit)) {
            std::fprintf(stderr, "flow: frame %d: expedition sugoroku: out\n", flow.frame);
            return next(ctx);
        }
    }
    board_layer.tick();
    return {};
}

const FlowScreenRegistrar kSugoroku("ghost_expedition_sugoroku",
                                    [] { return std::make_unique<ExpeditionSugorokuScreen>(); });

}  // namespace

}  // namespace vl
