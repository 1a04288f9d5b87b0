/*
 * Turns the peer blocks held in the peer areas into cars that can be seen and heard.
 * Initialisation allocates one object per peer and a single object for the extra cars. In each
 * frame link_car_matrix and link_extra_matrices bind a car to its record in the block in use and
 * store a rotation built from it; the sound, move, display and effect functions then work from
 * that pointer and matrix, so they have to run later. link_extra_assign decides which extra cars
 * are active, and link_extra_move leaves the wheel centres that the extra display and effect
 * records read. Values outside the supported ranges raise SeqMissing.
 */
#include "sim/link/link_cars.h"

#include <cstring>
#include <string>

#include "sim/car/car_float.h"
#include "sim/car/car_handicap.h"
#include "sim/car/car_math.h"
#include "sim/car/car_object.h"
#include "sim/car/car_params.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/course/course_geometry.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_missing.h"
#include "sim/link/link_exchange.h"
#include "sim/others/rival_motion.h"
#include "sim/traffic/traffic_sound.h"

namespace vl::sim {

using namespace carf;
using namespace link;

namespace {

constexpr int kCarTypes = 147;  // car records by ECarType at 0x28C900
constexpr uint32_t kCarRecords = 0x28C900;
constexpr uint32_t kBodyTemplate = 0x5ABE8;
constexpr uint32_t kPitchAdd = 0x2829E4, kPitchFactor2 = 0x2829E8, kPitchFactor1 = 0x2829EC;
constexpr uint32_t kPitchScale = 0x2821E4;
constexpr uint32_t kVoiceDistance = 0x2821EC;
constexpr uint32_t kRadToUnits = 0x58FDC;
constexpr uint32_t kTiltFactor = 0x2827E0;
constexpr uint32_t kSideOffset = 0x2821D0;
constexpr uint32_t kTiltRadius = 0x29B660;
constexpr uint32_t kTiltBase = 0x29B664;
constexpr int kVoices = kNoVoice;  // busy flags of a voice pool; also the voice of an object without one

// The half turn about the vertical axis that every display matrix is turned by.
constexpr float kHalfTurn[16] = {-1.0f, 0.0f, -8.742278e-8f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 8.742278e-8f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kZero[3] = {0.0f, 0.0f, 0.0f};

bool link_mode(Obj config) { return config.i32(0x70) == 4 || config.i32(0x70) == 8; }

// The index counts from 0 while car numbers count from 1, so a = 0 gives link car 1.
Obj link_car(Obj image, int a) { return image.ptr(rva::kLinkCar1 + 8 * static_cast<uint32_t>(a)); }

// The extra car count, bounded by the six cars the object holds.
int32_t extra_count(Obj X) {
    // The loops over extra cars take their end from here, which keeps j inside the serial, flag
    // and car arrays.
    const int32_t n = X.i32(kExtraCount);
    if (n < 0 || n > kMaxEntries) throw SeqMissing("link extra car count " + std::to_string(n));
    return n;
}

Obj table_entry(Obj image, int j) {
    const Obj E = image.ptr(kEntryTable + 8 * static_cast<uint32_t>(j));
    if (!E) throw SeqMissing("link traffic entry " + std::to_string(j) + " missing");
    return E;
}

// The angles and order code at +0x00/+0x08 of a record as a rotation without translation.
void record_matrix(Obj record, float* m) {
    // The translation stays zero because the users of the matrix add the record's position
    // themselves.
    const int16_t angles[3] = {record.i16(0), record.i16(2), record.i16(4)};
    angles_to_matrix(m, angles, record.i32(8), kZero);
}

// M3 + ((x M0 + y M1) + z M2), per component.
void through(const float* m, Mf x, Mf y, Mf z, Mf* out) {
    // Floating-point addition is not associative, so regrouping this sum could change the last
    // bits of a result.
    for (int c = 0; c < 3; ++c) out[c] = Mf(m[12 + c]) + ((x * m[c] + y * m[4 + c]) + z * m[8 + c]);
}

void read_matrix(Obj o, std::ptrdiff_t at, float* m) { std::memcpy(m, o.data() + at, 64); }

// A display matrix slot: rows 0..2 of m turned by the half turn, each with a 0, then the position x 0.01, 1.
void disp_slot(Obj out, std::ptrdiff_t at, const float* m, const Mf* position) {
    float t[16] = {};
    mat_mul_rot(m, t, kHalfTurn);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.set_f32(at + 16 * i + 4 * j, t[4 * i + j]);
        out.set_f32(at + 16 * i + 12, 0.0f);
    }
    // The position is scaled but not turned: a coordinate of 250 is stored as 2.5.
    for (int j = 0; j < 3; ++j) put(out, at + 48 + 4 * j, position[j] * 0.01f);
    out.set_f32(at + 60, 1.0f);
}

// Lays out the set-up record S: scalars up to +0x014, 56 bytes of body data, 80 bytes of car type
// data at +0x04C, then the handicap block at +0x09C. The parts touch one another, so none can grow
// without moving the next.
void setup_record(Obj S, Obj image, Obj block) {
    CarDimensions d;
    car_dimensions(d, block);  // the plausibility result is not used for a peer's car
    S.set_i32(0x000, 0);
    S.set_i32(0x004, 60);
    S.set_f32(0x008, 0.016666668f);
    S.set_f32(0x00C, 9800.0f);
    S.set_f32(0x010, 1500.0f);
    handicap_default(S.at(0x09C), image);
    const ModuleView img(image);
    const Obj B = S.at(0x014);
    // The template fills the whole body part first and the lines below replace single fields, so
    // the copy must stay ahead of them.
    img.copy(B, kBodyTemplate, 56);
    // The doubled values are halved again when wheels are placed: d[0] = 750 is stored as 1500 and
    // puts the first two wheels at -750 and +750.
    put(B, 0x00, Mf(d.d[0]) + d.d[0]);
    put(B, 0x04, Mf(d.d[3]) + d.d[3]);
    put(B, 0x08, d.d[2]);
    put(B, 0x0C, -Mf(d.d[5]));
    put(B, 0x10, d.d[1]);
    put(B, 0x2C, d.d[1]);
    put(B, 0x30, d.d[1]);
    B.set_i32(0x34, d.n > 1 ? d.n : 1);
    const int32_t type = block.i32(0x00);
    // A type outside the table gives an empty Obj, so it ends in the same exception as a type
    // whose record cannot be reached.
    const Obj spec = type >= 0 && type < kCarTypes ? img.target(kCarRecords + 8 * static_cast<int64_t>(type), 80)
                                                    : Obj();
    if (!spec) throw SeqMissing("link car type " + std::to_string(type));
    std::memcpy(S.data() + 0x04C, spec.data(), 80);
}

// Fills link car L from its set-up record S. Scalars are copied, while larger parts are linked or
// initialised from S.
void fill_link_car(Obj L, Obj S, Obj image, int i) {
    L.set_u16(0x000, static_cast<uint16_t>(i));
    L.set_i32(0x004, S.i32(0x000));
    L.set_u8(0x008, 0);
    L.set_i32(0x00C, S.i32(0x004));
    L.set_u32(0x010, S.u32(0x008));
    L.set_u32(0x014, S.u32(0x00C));
    L.set_u32(0x018, S.u32(0x010));
    // The body data and the car type data are linked by address, so S has to stay allocated for as
    // long as L is used.
    L.set_ptr(0x020, S.at(0x014));
    L.set_ptr(0x0D0, S.at(0x04C));
    L.set_i32(0x0D8, i);
    L.set_i32(0x0DC, S.i32(0x000));
    handicap_block_init(L.at(0x208), S.at(0x09C), 1);
    // These 28 bytes are the emitter state that link_car_sound passes on; they end right before
    // +0x294, which is written next.
    L.clear(0x278, 28);
    put(L, 0x294, curve129(image.ptr(rva::kEngineCurvePtr), 0.73f));
    L.set_u8(0x008, 0);
    put(L, 0x25C, 0.0f);
    for (int k = 1; k < 4; ++k) put(L, 0x25C + 4 * k, 1.0f);
    put(L, 0x26C, 1.0f);
    L.clear(0x270, 8);
}

// The voice pool a sound object draws from (146: the second pool).
Obj voice_pool(Obj image, Obj O) { return image.at(O.i32(0x04) == 146 ? rva::kTrafficListB : rva::kTrafficListA); }

// The index kVoices means "no voice", so usable voices are numbered 0 to kVoices - 1 and a larger
// pool is refused. A count of zero or less passes and makes the search find nothing.
int32_t voice_count(Obj pool) {
    const int32_t n = pool.i32(0x0C);
    if (n > kVoices) throw SeqMissing("voice pool of " + std::to_string(n) + " voices");
    return n;
}

// Below the limit an object keeps its voice or claims the first one whose busy flag is 0; at or
// beyond the limit it gives the voice back. The pool flag and the index in the object have to
// change together, or a voice would stay busy without an owner.
void take_or_free_voice(Obj image, Obj O, Mf limit) {
    const Obj pool = voice_pool(image, O);
    const int32_t count = voice_count(pool);
    if (limit > f32(O, 0x08)) {
        if (O.i32(0x00) != kVoices) return;
        for (int32_t v = 0; v < count; ++v) {
            if (pool.u8(v) == 0) {
                pool.set_u8(v, 1);
                O.set_i32(0x00, v);
                return;
            }
        }
        // With all voices busy the object stays without one and tries again at the next call.
        O.set_i32(0x00, kVoices);
        return;
    }
    const int32_t v = O.i32(0x00);
    if (v == kVoices) return;
    // The flag is cleared only if the stored index lies inside the pool; the object loses its
    // index either way.
    if (v >= 0 && v < count && pool.u8(v)) pool.set_u8(v, 0);
    O.set_i32(0x00, kVoices);
}

// Sets up extra car j for the model named in entry E and raises its active flag. The caller stores
// the serial number afterwards, which is what ties the car to the entry.
void activate(World& w, Obj X, int j, Obj E) {
    const Obj C = extra_car(X, j);
    const Obj T = traffic_model_entry(w.image, E.i32(0x2C));
    X.set_u8(kExtraFlags + j, 1);
    // Numbers continue from the base that link_extra_init stored: with a base of 10, extra car 2
    // becomes 2 + 10 + 4 = 16.
    const uint16_t number = static_cast<uint16_t>(j + X.u16(0x1014) + 4);
    C.set_u16(0x000, number);
    C.set_i32(0x004, T.i32(0x00));
    const Obj params = T.ptr(0x08);
    for (int k = 0; k < 4; ++k) C.set_u32(0x008 + 4 * k, params.u32(4 * k));
    C.set_ptr(0x018, T.ptr(0x10));
    C.set_ptr(0x0C8, T.ptr(0x18));
    C.set_i32(0x0D0, static_cast<int16_t>(number));
    C.set_i32(0x0D4, T.i32(0x00));
    sound_object_init(C.at(0x200), T.i32(0x00), 0.0f, w.traffic);
    C.set_ptr(0x230, E);
}

// Tilt, inset and the pieces of one wheel of a link car's display.
struct WheelTilt {
    int16_t a = 0;
    Mf inset = 0.0f;
};

WheelTilt wheel_tilt(Obj image, Mf drop) {
    const Mf g = f32(image, kTiltRadius);
    const uint16_t b = image.u16(kTiltBase);
    const Mf h = drop / g;
    const int32_t u = trunc32_or0(Mf(fp::masin(h.v)) * f32(image, kRadToUnits));
    // The base angle is taken off in 16-bit arithmetic, so the result is signed: u = 100 and b =
    // 300 give -200.
    const int16_t ub = fp::low16(static_cast<int64_t>(u) - b);
    WheelTilt t;
    t.a = fp::low16(trunc32_or0(f32(image, kTiltFactor) * itof(ub)));
    t.inset = f32(image, kSideOffset) - g * Mf(fp::cosf_((Mf(itof(fp::low16(u))) * fp::kUnitsToRad).v));
    return t;
}

// Builds a rotation about the third axis. The fourth row stays zero, m[15] included, which suits
// the rotation products it is used in.
void turn_matrix(float* m, int16_t angle) {
    const Mf th = Mf(itof(angle)) * fp::kUnitsToRad;
    const Mf s = fp::sinf_(th.v), c = fp::cosf_(th.v);
    std::memset(m, 0, 64);
    m[0] = c.v;
    m[1] = s.v;
    m[4] = (-s).v;
    m[5] = c.v;
    m[10] = 1.0f;
}

// -32768 has no positive 16-bit counterpart, so it comes back unchanged.
int16_t neg16(int16_t v) { return fp::low16(-static_cast<int32_t>(v)); }

}  // namespace

namespace link {

Obj traffic_model_entry(Obj image, int32_t m) {
    // Six ids map to five entries, so id 146, at index 5, selects entry 4, which starts 0x80 bytes
    // into the table.
    static constexpr int kEntryOf[6] = {0, 1, 2, 3, 1, 4};  // ids 141..146
    const int e = m >= 141 && m <= 146 ? kEntryOf[m - 141] : 1;
    return image.at(rva::kTrafficModels + 0x20 * static_cast<uint32_t>(e));
}

}  // namespace link

void link_cars_init(World& w, Obj c, const DllImage&) {
    const Obj image = w.image;
    if (!link_mode(c) || c.i32(0x108) < 1) return;
    for (int i = 1; i <= c.i32(0x108); ++i) {
        if (i > kMaxPeers) throw SeqMissing("link car " + std::to_string(i));
        const Obj S = w.allocate(kSetupBytes);
        image.set_ptr(kLinkSetup1 + 8 * static_cast<uint32_t>(i - 1), S);
        // The peers' car blocks lie 36 bytes apart, so link car 2 reads the one at +0x148.
        setup_record(S, image, c.at(0x124 + 36 * (i - 1)));
        const Obj L = w.allocate(kLinkCarBytes);
        shape_construct(L.at(0x028));
        image.set_ptr(rva::kLinkCar1 + 8 * static_cast<uint32_t>(i - 1), L);
        fill_link_car(L, S, image, i);
    }
}

void link_extra_init(World& w, Obj c) {
    const Obj image = w.image;
    // Peer count and entry count come from the image, so link_init must have run before this.
    if (!link_mode(c) || peer_count(image) < 1) return;
    const Obj traffic = image.ptr(rva::kTraffic);
    // Without a traffic object the base is 0 and extra car 0 gets number 4.
    const int32_t t = traffic ? traffic.i32(0x0E8) : 0;
    const Obj X = w.allocate(kExtraBytes);
    // All cars are constructed, even those beyond the present entry count, so none is left with an
    // unconstructed shape.
    for (int j = 0; j < kMaxEntries; ++j) {
        const Obj C = extra_car(X, j);
        shape_construct(C.at(0x020));
        C.clear(0x238, 64);
        C.clear(0x278, 48);
        C.clear(0x20C, 24);
    }
    image.set_ptr(rva::kLinkExtraCars, X);
    X.set_i32(kExtraCount, image.i32(kEntryCount));
    X.set_i32(0x1014, t);
    // A serial of 0 marks a car as free; with the flags cleared too, the first link_extra_assign
    // activates a car for each entry in use.
    X.clear(0x000, 24);
    X.clear(kExtraFlags, kMaxEntries);
}

void link_car_matrix(World& w, int32_t a) {
    if (a < 0 || a >= kMaxPeers) throw SeqMissing("link car " + std::to_string(a + 1));
    const Obj L = link_car(w.image, a);
    if (!L) return;
    // The record lies in the copy of the block in use, so the pointer stays the same from frame to
    // frame while the data behind it changes.
    const Obj r = peer_area(w.image, a).at(kInUse + kCarRecord);
    L.set_ptr(0x298, r);
    // Moves the state from 0 to 1 at the first record and leaves any other state alone.
    if (L.u8(0x008) == 0) L.set_u8(0x008, 1);
    record_matrix(r, L.as<float>(0x2A0));
}

// Compares the serial u that a car holds with the serial s of its entry. A change takes two calls:
// when 7 becomes 9, the first call clears the flag and sets the held serial to 0, and the second
// finds a free car and activates it for 9. In between the car is inactive, so data of two vehicles
// is not mixed.
void link_extra_assign(World& w) {
    const Obj X = w.image.ptr(rva::kLinkExtraCars);
    if (!X) return;
    for (int j = 0; j < extra_count(X); ++j) {
        const Obj E = table_entry(w.image, j);
        const uint32_t u = X.u32(4 * j);
        const uint32_t s = E.u32(0x30);
        if (u != 0 && u != s && X.u8(kExtraFlags + j) == 1) X.set_u8(kExtraFlags + j, 0);
        const uint8_t f = X.u8(kExtraFlags + j);
        // Covers an empty entry and an unchanged one: storing s either frees the slot or writes
        // back the same value.
        if (s == 0 || u == s) {
            X.set_u32(4 * j, s);
        } else if (u != 0) {
            X.set_u32(4 * j, 0);
        } else if (f != 0) {
            // A car whose flag is still set takes the serial without being set up again.
            X.set_u32(4 * j, s);
        } else {
            activate(w, X, j, E);
            X.set_u32(4 * j, s);
        }
    }
}

void link_extra_matrices(World& w) {
    const Obj X = w.image.ptr(rva::kLinkExtraCars);
    if (!X) return;
    for (int j = 0; j < extra_count(X); ++j) {
        if (!X.u8(kExtraFlags + j)) continue;
        const Obj C = extra_car(X, j);
        const Obj E = table_entry(w.image, j);
        C.set_ptr(0x230, E);
        // A traffic entry keeps its angles and order code at the same offsets as a car record, so
        // the same routine serves both.
        record_matrix(E, C.as<float>(0x238));
    }
}

// Updates the sound object and computes the four wheel centres in world coordinates at +0x278. It
// needs the entry pointer and the matrix that link_extra_matrices stored in the same frame.
void link_extra_move(World& w, Obj C) {
    const Obj E = C.ptr(0x230);
    C.set_u32(0x224, E.u32(0x34));
    sound_object_update(C.at(0x200), E.as<const float>(0x0C), E.as<const float>(0x38), w.traffic);
    const Obj G = C.ptr(0x018);
    float m[16];
    read_matrix(C, 0x238, m);
    // Wheels 0 and 1 share one width and 2 and 3 the other, with even wheels on the negative side:
    // a width of 1400 gives -700 and 700.
    const Mf a[4] = {f32(G, 0x00) * -0.5f, f32(G, 0x00) * 0.5f, f32(G, 0x04) * -0.5f, f32(G, 0x04) * 0.5f};
    const Mf z[4] = {-f32(G, 0x08), -f32(G, 0x08), f32(G, 0x0C), f32(G, 0x0C)};
    for (int k = 0; k < 4; ++k) {
        Mf p[3];
        through(m, a[k], f32(E, 0x1C + 4 * k), z[k], p);
        for (int j = 0; j < 3; ++j) put(C, 0x278 + 12 * k + 4 * j, p[j] + f32(E, 0x0C + 4 * j));
    }
}

void link_car_sound(World& w, Obj L) {
    const Obj image = w.image;
    const Obj r = L.ptr(0x298);
    // The pointer is set by link_car_matrix; a car without a record makes no sound.
    if (!r) return;
    const Mf x = (f32(r, 0x54) * f32(image, kPitchFactor1)) * f32(image, kPitchFactor2) + f32(image, kPitchAdd);
    Mf p = 0.0f;
    // The test keeps the cast defined for values that do not fit 32 bits, which leave p at 0.
    // Others are cut to 0..44099: 50000.7 becomes 44099 and -3.2 becomes 0.
    if (fp::fits32(x.v)) {
        const int32_t i = static_cast<int32_t>(x.v);
        p = itof(i < 0 ? 0 : (i > 44099 ? 44099 : i));
    }
    const Mf y = f32(image, kPitchScale) * p;
    const int32_t q = trunc32(y);
    // The pitch table position comes from module constants; keep it inside the image.
    if (!ModuleView(image).has(rva::kPitchTable + 4 * static_cast<int64_t>(q), 8))
        throw SeqMissing("engine pitch table position " + std::to_string(q));
    // Interpolates between two neighbouring entries: y = 12.25 with entries 12 and 13 holding 100
    // and 140 gives 110. The range check above covers 8 bytes because both are read.
    const Mf t0 = f32(image, rva::kPitchTable + 4 * q), t1 = f32(image, rva::kPitchTable + 4 * (q + 1));
    const int32_t pitch = trunc32(t0 + (t1 - t0) * (y - itof(q)));
    sound_emitter(L.at(0x278), r.as<const float>(0x10), r.as<const float>(0x58), pitch, image);
}

void link_extra_sound(World& w) {
    const Obj X = w.image.ptr(rva::kLinkExtraCars);
    if (!X) return;
    const Mf limit = f32(w.image, kVoiceDistance);
    for (int j = 0; j < extra_count(X); ++j)
        if (X.u8(kExtraFlags + j)) take_or_free_voice(w.image, extra_car(X, j).at(0x200), limit);
}

// Writes the body slot at +0x008 and four wheel slots from +0x048, 0x40 bytes each; wheel 3 ends
// at +0x148, where the wheel angles begin.
void link_car_disp(const World& w, Obj L, uint8_t* out_bytes) {
    const Obj image = w.image;
    const Obj o(static_cast<void*>(out_bytes));
    const Obj r = L.ptr(0x298);
    const Obj B = L.ptr(0x020);
    float M[16];
    read_matrix(L, 0x2A0, M);
    WheelTilt t[4];
    for (int k = 0; k < 4; ++k) t[k] = wheel_tilt(image, (f32(B, 0x10) - f32(r, 0x20 + 4 * k)) + 150.0f);
    const int16_t steer = r.i16(0x0C);
    float W[4][16] = {};
    // Wheels 0 and 1 combine steering with tilt, while 2 and 3 just tilt. Even wheels take the
    // tilt negated, so equal drops on both sides lean the wheels in mirror image.
    const int16_t a0[3] = {0, steer, neg16(t[0].a)};
    const int16_t a1[3] = {0, steer, t[1].a};
    angles_to_matrix(W[0], a0, 0, kZero);
    angles_to_matrix(W[1], a1, 0, kZero);
    turn_matrix(W[2], neg16(t[2].a));
    turn_matrix(W[3], t[3].a);
    const Mf half0 = f32(B, 0x00) * 0.5f, half4 = f32(B, 0x04) * 0.5f;
    // The inset moves a wheel towards the middle: half a width of 750 with an inset of 20 gives
    // -730 and 730.
    const Mf x[4] = {t[0].inset - half0, half0 - t[1].inset, t[2].inset - half4, half4 - t[3].inset};
    const Mf y[4] = {f32(B, 0x2C) - f32(r, 0x20), f32(B, 0x2C) - f32(r, 0x24), f32(B, 0x30) - f32(r, 0x28),
                     f32(B, 0x30) - f32(r, 0x2C)};
    const Mf z[4] = {-f32(B, 0x08), -f32(B, 0x08), f32(B, 0x0C), f32(B, 0x0C)};
    const Mf pos[3] = {f32(r, 0x10), f32(r, 0x14), f32(r, 0x18)};
    disp_slot(o, 0x008, M, pos);
    const Mf v0 = f32(r, 0x58), v1 = f32(r, 0x5C), v2 = f32(r, 0x60);
    // The rate is total speed over the value at +0x2C, so 30000 over 300 gives 100. The length of
    // the velocity has no sign, so reversing does not change it.
    const Mf spin = msqrt((v0 * v0 + v1 * v1) + v2 * v2) / f32(B, 0x2C);
    for (int k = 0; k < 4; ++k) {
        float R[16] = {};
        // The wheel's own rotation enters its matrix, but its centre goes through the car's matrix
        // alone, so steering and tilt do not shift it further.
        mat_mul_rot(M, R, W[k]);
        Mf local[3], P[3];
        through(M, x[k], y[k], z[k], local);
        for (int j = 0; j < 3; ++j) P[j] = pos[j] + local[j];
        disp_slot(o, 0x048 + 0x40 * k, R, P);
        put(o, 0x158 + 4 * k, spin);
    }
    // One angle serves wheels 0 and 1 and the other serves 2 and 3, hence the doubled writes.
    const Mf w0 = Mf(itof(r.i16(0x1C))) * fp::kUnitsToRad, w2 = Mf(itof(r.i16(0x1E))) * fp::kUnitsToRad;
    put(o, 0x148, w0);
    put(o, 0x14C, w0);
    put(o, 0x150, w2);
    put(o, 0x154, w2);
    o.set_u8(0x168, r.u8(0x50));
    o.set_u8(0x169, 0);
    o.set_u8(0x16A, r.u8(0x51));
    o.set_u8(0x004, 1);
    o.set_i32(0x000, L.i32(0x004));
}

// Writes one point per wheel in the scaled units of the display record. It needs link_car_matrix
// to have bound the record and stored the matrix.
void link_car_effect(Obj L, uint8_t* out_bytes) {
    const Obj o(static_cast<void*>(out_bytes));
    o.clear(0x00, 0xD5);
    const Obj r = L.ptr(0x298);
    const Obj B = L.ptr(0x020);
    float M[16];
    read_matrix(L, 0x2A0, M);
    const Mf a[4] = {f32(B, 0x00) * -0.5f, f32(B, 0x00) * 0.5f, f32(B, 0x04) * -0.5f, f32(B, 0x04) * 0.5f};
    const Mf c[4] = {-f32(B, 0x08), -f32(B, 0x08), f32(B, 0x0C), f32(B, 0x0C)};
    for (int k = 0; k < 4; ++k) {
        Mf local[3];
        // The height is the record's own value for this wheel, negated, not the wheel centre
        // height used for display.
        through(M, a[k], -f32(r, 0x30 + 4 * k), c[k], local);
        for (int j = 0; j < 3; ++j) put(o, 12 * k + 4 * j, (f32(r, 0x10 + 4 * j) + local[j]) * 0.01f);
    }
}

void link_extra_disp(Obj C, uint8_t* out_bytes) {
    const Obj o(static_cast<void*>(out_bytes));
    const Obj E = C.ptr(0x230);
    const Obj G = C.ptr(0x018);
    float M[16];
    read_matrix(C, 0x238, M);
    const Mf pos[3] = {f32(E, 0x0C), f32(E, 0x10), f32(E, 0x14)};
    disp_slot(o, 0x008, M, pos);
    const Mf v0 = f32(E, 0x38), v1 = f32(E, 0x3C), v2 = f32(E, 0x40);
    const Mf spin = msqrt((v0 * v0 + v1 * v1) + v2 * v2) / f32(G, 0x2C);
    const Mf roll = Mf(itof(E.i16(0x18))) * fp::kUnitsToRad;
    for (int k = 0; k < 4; ++k) {
        const Mf centre[3] = {f32(C, 0x278 + 12 * k), f32(C, 0x27C + 12 * k), f32(C, 0x280 + 12 * k)};
        // Extra cars have no steering or tilt, so each wheel takes the body matrix. The centres
        // are those link_extra_move stored, already in world coordinates.
        disp_slot(o, 0x048 + 0x40 * k, M, centre);
        put(o, 0x158 + 4 * k, spin);
        put(o, 0x148 + 4 * k, roll);
    }
    o.set_u8(0x168, 0);
    o.set_u8(0x169, 0);
    o.set_u8(0x16A, 1);
    o.set_u8(0x004, 1);
    o.set_i32(0x000, C.i32(0x004));
}

void link_extra_effect(Obj C, uint8_t* out_bytes) {
    const Obj o(static_cast<void*>(out_bytes));
    o.clear(0x00, 0xD5);
    const Obj G = C.ptr(0x018);
    const Mf radius = f32(G, 0x2C);
    // The second row of the matrix is the car's own up axis, so subtracting N moves from a wheel
    // centre down by one radius. For an upright car with radius 300, a centre height of 320
    // becomes 20 and is stored as 0.2.
    const Mf N[3] = {radius * f32(C, 0x248), radius * f32(C, 0x24C), radius * f32(C, 0x250)};
    // Wheels swap places within each pair: output 0 takes wheel 1 and output 1 takes wheel 0.
    static constexpr int kOrder[4] = {1, 0, 3, 2};
    for (int k = 0; k < 4; ++k) {
        const int wheel = kOrder[k];
        for (int j = 0; j < 3; ++j)
            put(o, 12 * k + 4 * j, (f32(C, 0x278 + 12 * wheel + 4 * j) - N[j]) * 0.01f);
    }
}

}  // namespace vl::sim
