// The new-card road: making a new car (maker, model, colour, gearbox) for the card or for a play without a
// card, the ticket and card notices before it, the driver's name entry and the car's registration on the
// card. The screens register themselves by name ("new_car", "new_card", "name_entry", "car_entry", the
// notices); what other screens need of the road is here.
//
// The new-car block of the menu session, by meaning (the session keeps it in small arrays):
//   new_car_flags[0]  the new car is paid with a full-tune ticket
//   new_car_flags[1]  the new car is paid with a 600 HP ticket
//   new_car_entry[0]  the car was registered on the card (later registrations do nothing)
//   new_car_entry[1]  the card held more than four cars when it was registered
//   new_car_entry[2]  the new car takes the place of a copied car whose plays ran out
//   new_car_name      the driver name entered for it
//   new_car           the car made on the new-car screen
//   removed_copy_car, new_car_value   the copied car taken off the card and its former index (-1 none)
#pragma once

#include <memory>
#include <string>

#include "flow/card/menu_session.h"

namespace vl {

class FlowScreen;
struct GpuTexture;
struct NetCarEntry;

inline bool& new_car_full_tune(FlowContext& ctx) { return ctx.new_car_flags[0]; }
inline bool& new_car_hp600(FlowContext& ctx) { return ctx.new_car_flags[1]; }
inline bool& new_car_registered(FlowContext& ctx) { return ctx.new_car_entry[0]; }
inline bool& new_car_card_full(FlowContext& ctx) { return ctx.new_car_entry[1]; }
inline bool& new_car_replaces_copy(FlowContext& ctx) { return ctx.new_car_entry[2]; }

// The car the new-car screen finishes with: model key, name, colour, gearbox and the values its ticket
// gives (full tune 17/17 and level 8, 600 HP 10/10 and level 3, else 0/0 and level 1) with the story
// progress that goes with them.
FlowCar made_new_car(const std::string& player_car, const std::string& name, int colour, bool manual,
                     bool full_tune, bool hp600);

// Puts the new car on the card once: takes a replaced copied car off, sets the driver, inserts the car
// first, uses the ticket that paid for it, saves the card and registers the car on the server. The
// server's answer record, or empty (already registered, no server).
std::shared_ptr<NetCarEntry> register_new_car(FlowContext& ctx);

// The first screen of the data-transfer or registration questions of a card the server has no user for.
std::string transfer_module_first(FlowContext& ctx);

// A 4x4 transparent texture that belongs to no screen's GPU arena: it blanks the car places of the road's
// layouts.
const GpuTexture& newcard_clear_tex();

// Screen makers of the road's files (registered together, in the road's order).
std::unique_ptr<FlowScreen> make_name_entry_screen(bool ghost_search);
std::unique_ptr<FlowScreen> make_car_entry_screen();
std::unique_ptr<FlowScreen> make_newcard_notice(const std::string& name);

}  // namespace vl
