// The entry chain's notice screens: "bingo_prev_prize" shows the prizes the card won in the previous ghost
// bingo event, "koshien_round_notice" plays the store tournament's notice that the card-in prepared. Both
// walk on through the entry chain (card_check) when done; the card screen's file registers them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flow/server/card_server.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/screen_registry.h"

namespace vl {

class BingoPrizeScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override;

    // Fills the window's three prize slots from the prizes (pure on the layer; exposed for tests).
    static void fill(MenuLayer& layer, const std::vector<BingoPrize>& prizes);

    int enter_frame = 0;
    int in_frame = -1;
    int out_frame = -1;
    MenuLayer layer;
};

class KoshienNoticeScreen : public FlowScreen {
public:
    KoshienNoticeScreen();
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override;

    int enter_frame = -1;
    int in_at = -1;     // the frame the current movie comes in
    int shown_at = -1;  // the frame its in animation finished
    int out_at = -1;    // the frame it began to go out
    size_t step = 0;
    size_t message = 0;
    std::unique_ptr<MenuLayer> layer;  // made anew for each step

private:
    void start_step();
    void fill(const KoshienNoticeStep& s, const KoshienNoticeMsg& first);
    void show(const KoshienNoticeMsg& m, bool forced);
    std::string finish(Flow& flow);
};

// The prefecture's name (1..47); empty for any other number.
std::string pref_name(int n);
// A signed distance in millimetres as shown: "+12.34m", "-0.67m", "0.00m" (whole centimetres).
std::string koshien_distance_text(int score_mm);
// "MM/DD(曜)～MM/DD(曜)" of two Unix times in local time; empty when both are 0.
std::string koshien_period_text(uint64_t from, uint64_t to);

}  // namespace vl
