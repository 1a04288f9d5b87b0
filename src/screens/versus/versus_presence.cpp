/*
 * Says when this cabinet announces its car on the link and builds the text from the selected car.
 * The flow context is only read: the presence step, the mode and the matching state decide both
 * whether to announce and which tuning and rank go out.
 */
#include "screens/versus/versus_presence.h"

#include "flow/card/card.h"
#include "flow/driver/flow_race.h"
#include "flow/results/honours.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_cars.h"
#include "net/versus_messages.h"

namespace vl {

bool versus_presence_wanted(const FlowContext& ctx) {
    const int s = ctx.vs_presence;
    const bool has_cars = !ctx.card.cars.empty();
    return ((s == 2 || s == 3 || s == 4) && ctx.card_in) ||
           (ctx.matching_state >= 6 && (has_cars || ctx.guest_play)) ||
           (ctx.mode == 4 && s >= 22 && s <= 24 && has_cars);
}

std::string versus_presence_text(const FlowContext& ctx) {
    const FlowCar* car = ctx.selected_car();
    if (!car) return {};
    net::VsCar v;
    v.driver = car->driver.empty() ? ctx.card.driver : car->driver;
    const int id = net_selected_car_id(ctx);
    // Id 0 goes out as 1.
    v.car_id = uint32_t(id == 0 ? 1 : id);
    v.car_bytes = net_car_bytes(*car, v.driver, int(v.car_id));
    int model = -1, visual = -1;
    if (!net_car_ids(car->player_car, model, visual)) return {};
    v.model = model;
    v.visual = visual;
    v.maker = net_car_maker(car->player_car);
    const bool trial = ctx.matching_state > 5;
    // An override counts only in a trial and when not negative; otherwise the car's own tuning is
    // sent.
    v.tune_power = uint32_t(trial && ctx.tune_power_override >= 0 ? ctx.tune_power_override : car->tune_power);
    v.tune_handling =
        uint32_t(trial && ctx.tune_handling_override >= 0 ? ctx.tune_handling_override : car->tune_handling);
    v.record = {car->vs.star_count, car->vs.wins_in_row, vs_rank_level(car->vs.medals), car->has_item(15, 2) ? 1 : 0,
                car->color < 0 ? 0 : car->color, car->custom_color};
    // 4 goes out unless a versus result step has a race rank.
    v.rank = ctx.mode == 4 && ctx.vs_presence >= 22 && ctx.race_rank >= 0 ? ctx.race_rank : 4;
    return v.write().bytes;
}

}  // namespace vl
