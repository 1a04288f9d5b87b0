// The card-in: reading the card into the menu session (from its file, or by the server's card touch) with
// its error code, and the entry chain that names the screen after a good card-in. The notice screens of the
// chain call card_check again when they close, so each call walks on to the next screen due.
#pragma once

#include <string>
#include <vector>

#include "flow/server/card_server.h"

namespace vl {

struct FlowContext;

// Card error codes of the offline card-in (the server's refusals are 10, 14, 15 and 16).
constexpr int kCardReadError = 11;    // the file begins like a card but is broken
constexpr int kCardNotSupported = 12; // empty, blank, or not a card at all
constexpr int kCardDeviceError = 100; // a folder in place of the file, or unreadable

// Reads the card and sets card_error (0 when good). VL_CARD_ERROR (a positive number) forces an error.
// An offline touch that fails leaves no card in play: card_in false, the file let go and marked unread
// (card_write then writes nothing to it).
void card_touch(FlowContext& ctx);
// What the card screen's message says for an offline card error ("card R/W read error, try again" ...);
// empty for the other codes.
const char* card_error_text(int code);
// The next screen of the entry chain: "card_info", "transfer_done", "expedition_promotion",
// "koshien_round_notice", "bingo_prev_prize", "full_tune_info", "car_select" or "disused_car_info".
std::string card_check(FlowContext& ctx);
// Whether the tutorial is among the card's confirmed tutorials.
bool tutorial_confirmed(const FlowContext& ctx, int id);

// The notice records the chain fills for its notice screens (process-wide, main thread).
KoshienNotice& card_koshien_notice();
std::vector<BingoPrize>& card_bingo_prev();

}  // namespace vl
