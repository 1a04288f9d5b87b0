#include "flow/card/card_in.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/paths.h"
#include "base/switches.h"
#include "flow/card/card_files.h"
#include "flow/card/menu_session.h"
#include "net/client.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

constexpr int kTutorialFullTune = 8;
constexpr int kTutorialExpedition = 36;
constexpr int kExpeditionRunning = 2;

// A positive VL_CARD_ERROR, else 0.
int forced_error() {
    const std::string v = env_text("VL_CARD_ERROR");
    if (v.empty()) return 0;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    return *end == '\0' && n > 0 && n <= 1000000 ? static_cast<int>(n) : 0;
}

// True when the path exists and is not a file that opens (a folder, a FIFO, a device, no permission).
bool unreadable(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) return false;
    const int fd = open_read(path);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

// 11 when the first non-blank character is "{", else 12.
int unread_code(const std::string& path) {
    std::FILE* f = fopen_read(path);
    int c = EOF;
    if (f) {
        while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
        }
        std::fclose(f);
    }
    return c == '{' ? kCardReadError : kCardNotSupported;
}

}  // namespace

KoshienNotice& card_koshien_notice() {
    static KoshienNotice g_notice;
    return g_notice;
}

std::vector<BingoPrize>& card_bingo_prev() {
    static std::vector<BingoPrize> g_bingo_prev;
    return g_bingo_prev;
}

bool tutorial_confirmed(const FlowContext& ctx, int id) {
    const auto& seen = ctx.card.confirmed_tutorials;
    return std::find(seen.begin(), seen.end(), id) != seen.end();
}

const char* card_error_text(int code) {
    switch (code) {
    case kCardReadError: return "card R/W read error, try again";
    case kCardNotSupported: return "this card is not support";
    case kCardDeviceError: return "card R/W device error";
    default: return "";
    }
}

namespace {

// A touch that failed leaves no card in play, and its file, which it could not read, is never written over
// (card_write), whatever road the play takes from here.
void touch_failed(FlowContext& ctx, int code) {
    ctx.card_error = code;
    ctx.card_in = false;
    ctx.card_unread = true;
    card_let_go(ctx);
}

}  // namespace

void card_touch(FlowContext& ctx) {
    ctx.continues.clear();
    ctx.card_error = 0;
    if (const int forced = forced_error()) {
        touch_failed(ctx, forced);
        std::fprintf(stderr, "flow: card touch: error %d (VL_CARD_ERROR)\n", forced);
        return;
    }
    if (net::enabled()) {
        card_server().card_touch(ctx);
        return;
    }
    if (ctx.card_path.empty() || ctx.card_unsaved) return;
    const std::string& path = ctx.card_path;
    const std::string shown = card_log_text(path);
    if (unreadable(path)) {
        touch_failed(ctx, kCardDeviceError);
        std::fprintf(stderr, "flow: card %s cannot be read: %s (%d)\n", shown.c_str(), card_error_text(kCardDeviceError),
                     kCardDeviceError);
        return;
    }
    // A card in play by another program is not played here too: the later save would undo the other's play.
    std::string holder;
    if (!card_hold(ctx, &holder)) {
        touch_failed(ctx, kCardReadError);
        std::fprintf(stderr, "flow: card %s not read (in play by another program: %s): %s (%d)\n", shown.c_str(),
                     holder.c_str(), card_error_text(kCardReadError), kCardReadError);
        return;
    }
    if (!holder.empty())
        std::fprintf(stderr, "flow: card %s: no hold on it (%s): another program could play it meanwhile\n",
                     shown.c_str(), holder.c_str());
    FlowCard fresh;
    bool opened = false;
    std::string error;
    if (card_load(path, fresh, &opened, &error)) {
        ctx.card = std::move(fresh);
        ctx.card_unread = false;
        ctx.ghost_files_replaced.clear();  // the card read names them again
        if (ctx.car_index >= static_cast<int>(ctx.card.cars.size())) ctx.car_index = 0;
        std::fprintf(stderr, "flow: card %s: %s, %zu cars\n", shown.c_str(), ctx.card.driver.c_str(),
                     ctx.card.cars.size());
    } else if (opened) {
        const int code = unread_code(path);
        touch_failed(ctx, code);
        std::fprintf(stderr, "flow: card %s not read (%s): %s (%d)\n", shown.c_str(), error.c_str(),
                     card_error_text(code), code);
    } else {
        ctx.card_unread = false;
        std::fprintf(stderr, "flow: card %s: no file yet (the built-in card; written at the first save)\n",
                     shown.c_str());
    }
}

std::string card_check(FlowContext& ctx) {
    const FlowCard& card = ctx.card;
    if (card.cars.empty() && !(card.tickets < 1 && card.tickets_600 >= 1)) return "card_info";
    CardServer& server = card_server();
    if (!ctx.transfer_seen) {
        ctx.transfer_seen = true;
        if (server.transfer_notice()) {
            ctx.transfer_in_session = false;  // the transfer-done screen then walks on through this chain
            return "transfer_done";
        }
    }
    if (!ctx.expedition_seen) {
        ctx.expedition_seen = true;
        if (!tutorial_confirmed(ctx, kTutorialExpedition) && server.expedition_phase() == kExpeditionRunning)
            return "expedition_promotion";
    }
    if (server.koshien_prompt(ctx, card_koshien_notice())) return "koshien_round_notice";
    if (!ctx.bingo_prize_seen) {
        ctx.bingo_prize_seen = true;
        if (server.previous_bingo_prize(card_bingo_prev())) return "bingo_prev_prize";
    }
    const bool full_tune_seen = tutorial_confirmed(ctx, kTutorialFullTune);
    if (card.tickets >= 1) return full_tune_seen ? "car_select" : "full_tune_info";
    return card.tickets_600 < 1 || full_tune_seen ? "car_select" : "disused_car_info";
}

}  // namespace vl
