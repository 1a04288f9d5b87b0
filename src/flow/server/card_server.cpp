#include "flow/server/card_server.h"

#include <cstdio>

#include "flow/card/menu_session.h"

namespace vl {

namespace {

// Until the shell installs the server operations (net_install_flow, server_session.h) a configured server
// cannot be asked: that is a failed touch to the card screen (it continues without the card).
void offline_touch(FlowContext& ctx) {
    std::fprintf(stderr, "flow: net: no server card touch available: the play goes on without the card\n");
    ctx.touch_failed = true;
}

CardServer offline() {
    CardServer s;
    s.card_touch = offline_touch;
    s.transfer_notice = [] { return false; };
    s.expedition_phase = [] { return 0; };
    s.koshien_prompt = [](FlowContext&, KoshienNotice&) { return false; };
    s.previous_bingo_prize = [](std::vector<BingoPrize>& out) {
        out.clear();
        return false;
    };
    s.answered = [](FlowContext&) { return true; };
    return s;
}

}  // namespace

CardServer& card_server() {
    static CardServer g_server = offline();
    return g_server;
}

void card_server_reset() { card_server() = offline(); }

}  // namespace vl
