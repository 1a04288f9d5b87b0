// The least of the game server's card-in answers that the entry chain and its notice screens read: the
// server card touch, the data-transfer notice, the expedition phase, the Koshien round notice and the
// previous bingo prizes. Without a server every question answers no. Each answer is a replaceable hook, so
// that the server side (and tests) can supply real answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl {

struct FlowContext;

// One prize of a ghost bingo event: three numbers (the second the category, the third its id).
struct BingoPrize {
    uint32_t values[3] = {};
};

struct KoshienNoticeMsg {
    int message = 0;
    int value = 0;
    bool shown = false;
    bool toppa = false;
};

struct KoshienNoticeStep {
    int kind = 0;  // 0 round message, 1 final results, 2 an item, 3 the finishing item
    std::vector<KoshienNoticeMsg> messages;
};

struct KoshienShop {
    std::string name;
    int pref = 0;  // prefecture 1..47
};

struct KoshienMvp {
    bool present = false;
    std::string name;
    int score = 0;  // signed distance, mm
    int count = 0;
};

struct KoshienNotice {
    int tutorial = 0;  // confirmed on the card once shown; 0 no notice
    int phase = 0;
    int round = 0;
    std::vector<KoshienNoticeStep> steps;
    std::vector<KoshienShop> shops;
    KoshienMvp mvp[3];
    std::string place_name;
    int region = 0;
    uint64_t final_from = 0, final_to = 0;  // Unix seconds
    std::string prize_name;
};

struct CardServer {
    // Starts the server card touch; its answer fills the card, card_error and touch_failed later.
    std::function<void(FlowContext&)> card_touch;
    // A finished data transfer for this card (one-shot).
    std::function<bool()> transfer_notice;
    // The expedition's phase; 2 while it runs.
    std::function<int()> expedition_phase;
    // Fills the Koshien notice to show; false when there is none.
    std::function<bool(FlowContext&, KoshienNotice&)> koshien_prompt;
    // Hands over the prizes of the previous bingo event; false when there are none.
    std::function<bool(std::vector<BingoPrize>&)> previous_bingo_prize;
    // Whether the server's answers are all in (false: still waiting, or a network error pending).
    std::function<bool(FlowContext&)> answered;
};

// The process-wide answers (main thread); filled with the offline answers.
CardServer& card_server();
// Puts the offline answers back.
void card_server_reset();

}  // namespace vl
