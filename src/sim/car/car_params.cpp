/*
 * Computes a car's parameter block from course kind, car id, tune points and body dimensions. Much
 * of it is copied out of the module's image through ModuleView, which checks ranges against the
 * image size, and the rest is blended from table values and the car's row of signed bytes.
 * build_car_params does the main work; the config and ghost variants prepare its arguments, and
 * the ghost one then adjusts the result. CarLibrary::init must have run first, since the rate
 * scales use its tables. The returned object points 0x30 into the block, the form that car_setup
 * takes.
 */
#include "sim/car/car_params.h"

#include <algorithm>

#include "sim/car/car_float.h"
#include "sim/car/car_library.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/numerics.h"

namespace vl::sim {

namespace {

using namespace carf;

// Module tables of the car parameters (RVAs).
constexpr int64_t kCarRows = 0x5C030;        // 32 bytes per car: 16 signed bytes, 4 f32
constexpr int64_t kBrakeRow = 0x5BFD0;       // signed byte by handling tune
constexpr int64_t kDamperRow = 0x5BFF0;
constexpr int64_t kAttitudeRow = 0x5C010;
constexpr int64_t kCarRecords = 0x28C900;    // pointers to the 80-byte car records
constexpr int64_t kSuspensions = 0x28C8A8;   // pointers to the 556-byte suspension records
constexpr int64_t kSectionEnds = 0x28CDA0;   // pointers to the section-end lists of the course areas
constexpr float kTuneStep = 0.041666668f;  // 1/24

constexpr int kCarTypes = 147;

// A missing source clears the destination, so no old data stays in a reused block. A source that
// is present must have n readable bytes.
void copy_block(Obj dst, Obj src, size_t n) {
    if (src) std::memcpy(dst.data(), src.data(), n);
    else dst.clear(0, n);
}

// Formula 6: the body record's dimensions.
void put_dimensions(Obj P, const ModuleView& img, const CarDimensions& d, int32_t damper_row, bool ride_from_table) {
    const Obj body = P.at(0x1D8);
    // Entries 0 and 3 are doubled, so 800 is stored as 1600, and entry 5 changes sign, so -2000
    // becomes 2000.
    put(body, 0x00, Mf(d.d[0]) + d.d[0]);
    put(body, 0x04, Mf(d.d[3]) + d.d[3]);
    put(body, 0x08, d.d[2]);
    put(body, 0x0C, -Mf(d.d[5]));
    if (ride_from_table) {
        const int32_t row = std::min(std::max(damper_row, 0), 2);
        // This sum is the ride height by which car_place_at_start lifts the car off the road.
        put(body, 0x10, Mf(img.f32(0x5B7F0 + 4 * row)) + d.d[1]);
    } else {
        put(body, 0x10, d.d[1]);
    }
    put(body, 0x2C, d.d[1]);
    put(body, 0x30, d.d[1]);
    body.set_i32(0x34, std::max(d.n, 1));
}

}  // namespace

ModuleView::ModuleView(Obj image) : base(image) {
    if (!image) return;
    const int32_t pe = image.i32(0x3C);
    // Follows the PE header: the offset at 0x3C leads to the signature, the optional header starts
    // 0x18 further on, and its field at 0x38 is SizeOfImage. An offset of 0 or less gives size 0.
    size = pe > 0 ? image.u32(pe + 0x18 + 0x38) : 0;
}

// Checks byte by byte, so a range that crosses the end of the image keeps its valid part and gets
// zeros for the rest.
void ModuleView::copy(Obj dst, int64_t rva, size_t n) const {
    for (size_t i = 0; i < n; ++i) dst.set_u8(i, has(rva + static_cast<int64_t>(i), 1) ? base.u8(rva + i) : 0);
}

// Both the pointer slot and the n bytes it leads to must lie in the image. With size 0x1000 and n
// = 80, the last accepted offset is 0xFB0.
Obj ModuleView::target(int64_t rva, uint64_t n) const {
    if (!has(rva, 8)) return Obj();
    const Obj t = base.ptr(rva);
    const uint64_t lo = base.addr();
    if (!t || t.addr() < lo || t.addr() - lo + n > size) return Obj();
    return t;
}

// The list holds section ends closed by a value of 1e9 or more. Ends 100, 200, 300 put x = 100 in
// section 1, because an end belongs to the next section, and x = 500 in section 2, the last.
int32_t area_section(Obj image, int32_t area, float x) {
    const ModuleView img(image);
    const Obj list = area >= 0 ? img.target(kSectionEnds + 8 * static_cast<int64_t>(area), 4) : Obj();
    if (!list || f32(list, 0) >= 1e9f) return 0;
    // n values before the closing one; the closing value must lie inside the image too.
    const uint64_t room = (img.size - (list.addr() - img.base.addr())) / 4;
    int32_t n = 0;
    while (static_cast<uint64_t>(n) < room && f32(list, 4 * n) < 1e9f) ++n;
    for (int32_t i = 0; i <= n - 2; ++i)
        if (f32(list, 4 * i) > x) return i;
    return n - 1;
}

Obj build_car_params(Obj P, const CarLibrary& library, int32_t K, int32_t car_id, bool free_tune,
                     int32_t power_tune, int32_t handling_tune, int32_t manual_flag, const CarDimensions& dims,
                     bool flag32) {
    const ModuleView img(library.dll ? library.dll->base() : Obj());
    const int32_t not1 = K != 1 ? 1 : 0;
    const int32_t E = K == 1 ? 0 : (K == 7 ? 2 : 1);
    const int32_t Pt = std::min(power_tune, 24);
    int32_t Ht = std::min(handling_tune, 24);
    // Power keeps its points and handling gives way: 24 and 20 become 24 and 10.
    if (Pt + Ht > 34) Ht = 34 - Pt;

    P.set_i32(0x00, not1);
    P.set_u8(0x04, K == 7 ? 1 : 0);
    P.set_i32(0x08, E);
    P.set_i32(0x0C, car_id);
    P.set_i32(0x10, Pt);
    P.set_i32(0x14, Ht);
    P.set_i32(0x18, Pt - Ht);
    // tp and th come from the tunes as passed, before the limits above: a handling tune of 20
    // gives 0.833 even where Ht was cut to 10.
    const Mf tp = static_cast<float>(power_tune) * kTuneStep;
    const Mf th = static_cast<float>(handling_tune) * kTuneStep;
    put(P, 0x1C, tp);
    put(P, 0x20, th);
    const Mf F = clampm(static_cast<float>(Pt - Ht) * 0.1f, -1.0f, 1.0f);
    put(P, 0x24, F);
    P.set_u8(0x28, free_tune ? 1 : 0);
    P.set_u8(0x29, flag32 ? 1 : 0);

    P.set_i32(0x30, img.i32(0x5B390));
    img.copy(P.at(0x34), 0x5B394, 12);
    img.copy(P.at(0x40), 0x5B438, 16);
    if (manual_flag == 0) put(P, 0x44, f32(P, 0x44) - 0.003f);
    const bool known_car = car_id >= 0 && car_id < kCarTypes;
    copy_block(P.at(0x50), known_car ? img.target(kCarRecords + 8 * car_id, 80) : Obj(), 80);

    // The car row: b0..b15 and four floats.
    const int64_t row = kCarRows + 32 * static_cast<int64_t>(car_id);
    // An unknown car id reads as a row of zeros, so the formulas below still work without its
    // corrections.
    const auto b = [&](int i) { return known_car ? img.i8(row + i) : int8_t{0}; };
    const auto bf = [&](int i) { return static_cast<float>(b(i)); };
    P.set_i32(0xA0, car_id);
    P.set_u8(0xA4, manual_flag == 0 ? 1 : 0);
    P.set_u8(0xA5, static_cast<uint8_t>(b(13)));
    P.set_u8(0xA6, (b(11) != 0 || Pt > 0) ? 1 : 0);
    P.set_u8(0xA7, (car_id >= 8 && car_id <= 10) ? 1 : 0);
    // These two words have a floor of 4 and 3 points unless free_tune is set; 0xB0 and 0xB4 keep
    // the actual points.
    P.set_i32(0xA8, (free_tune || Pt > 4) ? Pt : 4);
    P.set_i32(0xAC, (free_tune || Ht > 3) ? Ht : 3);
    P.set_i32(0xB0, Pt);
    P.set_i32(0xB4, Ht);
    for (int i = 0; i < 4; ++i) put(P, 0xB8 + 4 * i, known_car ? img.f32(row + 0x10 + 4 * i) : 0.0f);
    if ((car_id == 144 || car_id == 145) && flag32) {
        put(P, 0xBC, 1370.0f);
        put(P, 0xC0, 1050.0f);
    }

    // Formula 3: yaw gain.
    Mf a = (F > 1.0f ? 0.75f : mmax(F, 0.0f) * 0.75f) +
              (static_cast<float>(Pt) * bf(9) * 0.1f + bf(4)) * 0.1f;
    // With Pt = 10, bytes 9 and 4 at 2 and 5, and F = 0, a is 0.7, which gives 0.1584 here. Kind 1
    // also scales by 0.5 at F = -1, rising to 1 at F = 0 and above.
    if (K != 1) {
        put(P, 0xC8, a * 0.0119999945f + 0.15f);
    } else {
        put(P, 0xC8, clampm((F + 1.0f) * 0.5f + 0.5f, 0.5f, 1.0f) * (a * 0.0132f + 0.165f));
    }
    // Stays 0 up to 15 power points and is full at 20; 18 gives 0.6.
    put(P, 0xCC, clamp01(static_cast<float>(Pt - 15) * 0.2f));
    put(P, 0xD0, K == 1 ? 0.5f : (K == 7 ? 0.4f : 1.0f));
    // Formula 4: grip blend.
    Mf g1 = clamp01(static_cast<float>(Pt + Ht) * 0.033333335f);
    // A lead in power lowers the second blend only: 20 and 10 points give F = 1, g1 = 1 and g2 =
    // 0.3.
    Mf g2 = clamp01(g1 + clamp01(F) * -0.7f);
    if (K == 1 || K == 7) {
        const Mf f = K == 1 ? clampm((F + 1.0f) * 0.45f + 0.55f, 0.55f, 1.0f)
                               : clampm((F + 1.0f) * 0.43f + 0.57f, 0.57f, 1.0f);
        g2 = g2 * f;
        g1 = g1 * f;
    }
    put(P, 0xD4, g1);
    put(P, 0xD8, g2);

    img.copy(P.at(0xDC), 0x5BAA0 + 156 * static_cast<int64_t>(b(10) + 3 * not1), 156);
    // The same byte picks both records, but the kinds other than 1 start at record 3 in the table
    // before and at record 4 in this one: byte 1 reads records 4 and 5.
    img.copy(P.at(0x178), 0x5B920 + 48 * static_cast<int64_t>(b(10) + 4 * not1), 48);
    img.copy(P.at(0x1A8), 0x5B348, 8);
    img.copy(P.at(0x1B0), 0x5B350, 12);
    img.copy(P.at(0x1BC), 0x5B360, 12);

    const int32_t brake_row = img.i8(kBrakeRow + Ht);
    const int32_t damper_row = img.i8(kDamperRow + Ht);
    const int32_t attitude_row = img.i8(kAttitudeRow + Ht);
    img.copy(P.at(0x1C8), 0x5B8C0 + 16 * static_cast<int64_t>(brake_row + 3 * not1), 16);
    // Has to follow the copy to 0x1C8, whose last two floats it raises. Row 2 with bytes 7 and 2
    // at 1 and 2 adds 0.04.
    const Mf bonus = (static_cast<float>(brake_row) * 0.5f * bf(7) + bf(2)) * 0.33333334f * 0.04f;
    put(P, 0x1D0, f32(P, 0x1D0) + bonus);
    put(P, 0x1D4, f32(P, 0x1D4) + bonus);
    img.copy(P.at(0x1D8), 0x5ABE8, 56);
    put_dimensions(P, img, dims, damper_row, true);
    copy_block(P.at(0x210), img.target(kSuspensions + 8 * static_cast<int64_t>(damper_row), 556), 556);
    img.copy(P.at(0x43C), K == 1 ? 0x5B470 : 0x5B630, 448);
    img.copy(P.at(0x600), 0x5B800 + 32 * static_cast<int64_t>(attitude_row), 32);
    img.copy(P.at(0x620), K == 1 ? 0x5B860 : 0x5B878, 24);
    img.copy(P.at(0x638), K == 1 ? 0x5B890 : 0x5B8A0, 16);
    img.copy(P.at(0x648), K == 1 ? 0x5B8B0 : 0x5B8B8, 8);
    img.copy(P.at(0x650), K == 1 ? 0x28C818 : 0x28C824, 12);
    if (K != 1) {
        img.copy(P.at(0x65C), 0x28C800, 20);
    } else {
        // A lead in handling moves the five floats from the first table towards the second: 5 and
        // 10 points give F = -0.5, halfway. A lead in power keeps the first table.
        const Mf t = F < -1.0f ? 1.0f : mmax(-F, 0.0f);
        for (int i = 0; i < 5; ++i) {
            const Mf lo = img.f32(0x28BCD8 + 4 * i);
            put(P, 0x65C + 4 * i, lo + t * (img.f32(0x28BBF8 + 4 * i) - lo));
        }
    }
    img.copy(P.at(0x670), 0x28C830, 32);
    img.copy(P.at(0x690), 0x28C850, 64);
    img.copy(P.at(0x6D0), 0x28C890, 24);
    // The handicap record's speed ratio: 1.0 as a float. (Its integer 1 would be a denormal factor that
    // freezes the car in every mode that keeps the constructed record.)
    put(P, 0x6E8, 1.0f);
    for (int k = 0; k < 3; ++k) img.copy(P.at(0x6EC + 88 * k), 0x603A0, 88);
    // The row count of the handicap record, 0x6E8 + 0x10C, which handicap_block_init reads.
    P.set_i32(0x7F4, 0);
    img.copy(P.at(0x7F8), 0x60340, 16);
    img.copy(P.at(0x808), 0x60350, 4);
    img.copy(P.at(0x80C), 0x60358, 20);
    img.copy(P.at(0x820), 0x60370, 12);
    img.copy(P.at(0x82C), 0x60398, 8);

    // Formula 2: rate scales. The tune tables are indexed by tune point; a tune the module never gets (below 0)
    // reads the first point instead of memory before the table.
    const int64_t H = K == 1 ? 0 : 20;
    const auto T = [&](int a_, int32_t point) { return library.table[a_][E][std::clamp(point, 0, 24)]; };
    // Interpolates between a low and a high rate. H skips the five floats of kind 1 to reach the
    // set for the other kinds.
    const auto scale = [&](int64_t lo_rva, int64_t hi_rva, Mf t) {
        const Mf lo = img.f32(lo_rva + H);
        return lo + (img.f32(hi_rva + H) - lo) * t;
    };
    Mf s0 = scale(0x5B448, 0x5BE48, T(0, Pt));
    Mf s1 = scale(0x5B44C, 0x5BE4C, T(1, Pt));
    Mf s2 = scale(0x5B450, 0x5BE50, T(2, Ht));
    const Mf s3 = scale(0x5B454, 0x5BE54, T(2, Ht));
    const Mf s4 = scale(0x5B458, 0x5BE58, clamp01(th * 0.5f - clamp01(F) * 0.5f));
    Mf D;
    // D raises s2 when handling leads and lowers it when power leads. For kind 1 the rise is
    // partly quadratic: F = -0.5 gives about 0.049 and F = -1 gives 0.135.
    if (K == 1 && F < 0.0f) {
        const Mf a1 = F < -1.0f ? Mf(1.0f) : -F;
        D = (a1 * 0.45f + a1 * (a1 * 0.55f)) * 0.135f;
    } else if (K == 1) {
        D = F * -0.02f;
    } else if (K == 7) {
        D = Mf(F < 0.0f ? 0.05f : 0.025f) * -F;
    } else {
        D = F * -0.07f;
    }
    s2 = s2 + D;
    // Negative corrections count at 63 percent, so -1 becomes -0.63 while 1 stays 1.
    const auto soften = [](Mf v) { return v < 0.0f ? v * 0.63f : v; };
    const Mf c = soften((th * bf(8) + mmin(bf(3), 2.5f)) * 0.33333334f);
    s2 = s2 + c * 0.012f;
    const Mf x = soften((tp * bf(6) + bf(1)) * 0.33333334f);
    const Mf y = soften((tp * bf(5) + bf(0)) * 0.33333334f);
    s0 = s0 + x * 0.0042f;
    s1 = s1 + y * 0.0125f;
    const Mf s[5] = {s0, s1, s2, s3, s4};
    // suspension_params reads these five as s0 to s4 and divides by the first two.
    for (int i = 0; i < 5; ++i) put(P, 0x834 + 4 * i, s[i]);
    img.copy(P.at(0x848), 0x5BE70 + 28 * static_cast<int64_t>(E), 28);

    // Formula 7: cars with their own suspension.
    if (car_id == 142 || car_id == 144 || car_id == 145) {
        // Replaces the record chosen by handling tune with the first one, so these cars keep it at
        // any tune.
        copy_block(P.at(0x210), img.target(kSuspensions, 556), 556);
        img.copy(P.at(0x600), 0x5B800, 32);
    } else if (car_id == 15) {
        // Writes the dimensions again without the table's ride offset, which leaves the ride
        // height at d[1].
        put_dimensions(P, img, dims, damper_row, false);
    } else if (car_id == 38 || car_id == 96 || car_id == 97 || car_id == 98 || car_id == 83) {
        put_dimensions(P, img, dims, damper_row, false);
        copy_block(P.at(0x210), img.target(kSuspensions + 16, 556), 556);
        img.copy(P.at(0x600), 0x5B840, 32);
        // Must come after put_dimensions, which writes the same field.
        if (car_id == 83) put(P.at(0x1D8), 0x10, Mf(dims.d[1]) - 10.0f);
    }
    return P.at(0x30);
}

// Fills out even when it returns false. The config values are scaled by 100, so 18.0 becomes 1800.
// A NaN fails its comparisons and is rejected.
bool car_dimensions(CarDimensions& out, Obj config) {
    for (int i = 0; i < 6; ++i) out.d[i] = (f32(config, 4 + 4 * i) * 100.0f).v;
    out.n = config.i32(28);
    const float* d = out.d;
    return 400.0f <= d[0] && d[0] <= 4000.0f && 100.0f < d[1] && d[1] <= 4000.0f && 400.0f <= d[2] &&
           d[2] <= 4000.0f && 400.0f <= d[3] && d[3] <= 4000.0f && 100.0f < d[4] && d[4] <= 4000.0f &&
           -4000.0f <= d[5] && d[5] <= -400.0f && 0 < out.n && out.n <= 100;
}

Obj build_car_params_from_config(Obj block, const CarLibrary& library, Obj config) {
    CarDimensions dims;
    for (int i = 0; i < 6; ++i) dims.d[i] = (f32(config, 4 + 4 * i) * 100.0f).v;
    dims.n = config.i32(28);
    // The course kind is 0 if the library has no image or the area index is outside the table.
    return build_car_params(block, library, library.area_course(config.i32(0x454)), config.i32(0),
                            config.u8(52) != 0, config.i32(36), config.i32(40), config.i32(44), dims,
                            config.u8(32) != 0);
}

Obj build_ghost_params(Obj block, const CarLibrary& library, int32_t course_kind, int32_t car_id,
                       int32_t power_tune, int32_t handling_tune, const CarDimensions& dims, bool flag32) {
    const Obj r = build_car_params(block, library, course_kind, car_id, true, power_tune, handling_tune, 0, dims,
                                   flag32);
    // Passing manual_flag as 0 made build_car_params take 0.003 off this float; ghosts get it
    // back.
    put(block, 0x44, f32(block, 0x44) + 0.003f);
    // Raises the first four of the six floats copied to 0x620, so it has to run after the build.
    for (int i = 0; i < 4; ++i) put(block, 0x620 + 4 * i, f32(block, 0x620 + 4 * i) + 6666.6665f);
    return r;
}

}  // namespace vl::sim
