// The peers' cars in a linked race: one link car per peer and up to six link extra cars for the traffic the
// peers send. They have no dynamics of their own: every racing frame they take their pose from the peer
// blocks that the link exchange chose and extrapolated, carry a collision shape, make sound and fill the
// display, effect and sound records.
//
// Link car i (1..3) lies behind the pointer at 0x29B400 + 8(i - 1) and follows peer area i - 1; the link extra
// cars object (0x29B2F8) holds six cars, car j following entry j of the peers' traffic entry table.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

class DllImage;

namespace link {

inline constexpr uint32_t kLinkSetup1 = 0x29B450;  // 3 pointers: set-up records of link cars 1..3
inline constexpr uint32_t kSetupBytes = 0x1E8;
inline constexpr uint32_t kLinkCarBytes = 0x2E0;
inline constexpr uint32_t kExtraBytes = 0x1018;
inline constexpr uint32_t kExtraCarBytes = 0x2A8;
inline constexpr uint32_t kExtraCount = 0x1010;
inline constexpr uint32_t kExtraFlags = 0x1008;

// Extra car j of the object X.
inline Obj extra_car(Obj X, int j) { return X.at(0x18 + kExtraCarBytes * static_cast<uint32_t>(j)); }

// The traffic model entry that model id m selects (145 shares 142's; any id outside 141..146 takes 142's).
Obj traffic_model_entry(Obj image, int32_t m);

}  // namespace link

// Init: link cars and their set-up records for every peer (game modes 4 and 8 only).
void link_cars_init(World& w, Obj config, const DllImage& dll);
// Init: the link extra cars object, when there are peers.
void link_extra_init(World& w, Obj config);

// Exec: link car a + 1 takes the car record of peer area a and its matrix.
void link_car_matrix(World& w, int32_t a);
// Exec: frees and activates link extra cars as the peers' traffic entries change serial number.
void link_extra_assign(World& w);
// Exec: the matrix of every active link extra car.
void link_extra_matrices(World& w);
// Exec: sound object and wheel centres of an active link extra car.
void link_extra_move(World& w, Obj car);
// Exec: the engine sound of a link car.
void link_car_sound(World& w, Obj car);
// Exec: voices of the link extra cars' sound objects taken and freed by distance.
void link_extra_sound(World& w);

// Records of a shown link car (SInfoCarDisp 364 bytes, SInfoCarEffect 216 bytes).
void link_car_disp(const World& w, Obj car, uint8_t* out);
void link_car_effect(Obj car, uint8_t* out);
// Records of an active link extra car.
void link_extra_disp(Obj car, uint8_t* out);
void link_extra_effect(Obj car, uint8_t* out);

}  // namespace vl::sim
