// Module-exact single-precision math. Every expression below is evaluated exactly as grouped: the build
// uses -ffp-contract=off and no fast-math, and x86-64 evaluates double in double and float in float.
#include "sim/frame/module_math.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Computes float sine, cosine, two-argument arctangent, logarithm, remainder and arcsine along
// fixed evaluation paths, with the constants held as bit patterns so that no decimal conversion
// can shift them. The functions sort out NaN, infinity and other special inputs by their bits
// first, then reduce the argument, evaluate a polynomial or table formula and restore the sign.
// Sine and cosine share two reductions, reduce_medium below 500000 and vl_msvcr_rem_piby2f_ from
// there on; both hand back a remainder and a quadrant, and the quadrant picks the polynomial and
// the sign. There is no mutable state, so calls may come in any order.
constexpr double D(uint64_t bits) { return std::bit_cast<double>(bits); }
constexpr float F(uint32_t bits) { return std::bit_cast<float>(bits); }

uint32_t bits_of(float x) { return std::bit_cast<uint32_t>(x); }
uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
// Takes the 64-bit pattern only: 1.0 gives 1023, zero gives 0, infinity and NaN give 2047. The
// pattern of a float would convert silently and give 0, so floats are widened to double before
// they get here.
int biased_exp(uint64_t bits) { return static_cast<int>((bits >> 52) & 0x7FF); }
bool is_nan(float x) { return (bits_of(x) & 0x7FFFFFFFu) > 0x7F800000u; }
bool is_inf(float x) { return (bits_of(x) & 0x7FFFFFFFu) == 0x7F800000u; }
// Sets the top mantissa bit and keeps sign and payload, so 0x7F800001 becomes 0x7FC00001. The
// argument must already be a NaN: on 1.0 the same bit would give 1.5.
float quiet(float x) { return F(bits_of(x) | 0x400000u); }
float default_nan() { return F(vl::sim::fp::kDefaultNan); }

// Polynomial coefficients s1..s4, k1..k4: the sine routine uses the Taylor values, the cosine routine its
// own minimax set.
struct PolySet {
    // s1 to s4 multiply r^3, r^5, r^7 and r^9; k1 to k4 multiply r^4, r^6, r^8 and r^10. The
    // leading terms r and 1 - r^2/2 are written out in the polynomial functions.
    double s1, s2, s3, s4, k1, k2, k3, k4;
};
// The initialisers are positional, s1 to s4 and then k1 to k4. The leading s1 = -1/6 and k1 = 1/24
// are the same in both sets while the later ones differ in their low bits, so exchanging the sets
// can change a result's last bit.
constexpr PolySet kSinSet = {D(0xBFC5555555555555), D(0x3F81111111111111), D(0xBF2A01A01A01A01A),
                             D(0x3EC71DE3A556C734), D(0x3FA5555555555555), D(0xBF56C16C16C16C16),
                             D(0x3EFA01A01A01A019), D(0xBE927E4FB7789F5C)};
constexpr PolySet kCosSet = {D(0xBFC5555555555555), D(0x3F81111111110BB3), D(0xBF2A01A019E83E5C),
                             D(0x3EC71DE3796CDE01), D(0x3FA5555555555555), D(0xBF56C16C16C16967),
                             D(0x3EFA01A019F4EC90), D(0xBE927E4FA17F65F6)};

// Compared as an integer with the bits of |x|. For non-negative doubles the order of the bit
// patterns is the order of the values.
constexpr uint64_t kPiBy4Bits = 0x3FE921FB54442D18;
constexpr uint64_t kLargeBits = 0x411E848000000000;  // 500000.0
constexpr double kTwoByPi = D(0x3FE45F306DC9C883);
// kP1 and kP1t are the head and tail of pi/2, and kP2 and kP2t split that tail again. The low 22
// bits of kP1 are zero, so d * kP1 is exact for the quadrant numbers met here, which reach 318310
// (19 bits). A fully rounded pi/2 would lose that.
constexpr double kP1 = D(0x3FF921FB54400000);
constexpr double kP1t = D(0x3DD0B4611A626331);
constexpr double kP2 = D(0x3DD0B4611A600000);
constexpr double kP2t = D(0x3BA3198A2E037073);
constexpr double kPiBy2 = D(0x3FF921FB54442D18);
constexpr double kPi = D(0x400921FB54442D18);

// Odd in r, so a negative remainder needs no separate treatment. The small correction is added to
// r last, which keeps its rounding error small beside the result.
double poly_s(double r, const PolySet& c) {
    const double r2 = r * r;
    const double r4 = r2 * r2;
    return r + (r * r2) * ((r2 * c.s2 + c.s1) + r4 * (r2 * c.s4 + c.s3));
}

// The sine routine's cosine polynomial.
double poly_c_sin(double r) {
    const PolySet& c = kSinSet;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    return (r2 * -0.5 + 1.0) + r4 * ((r2 * c.k2 + c.k1) + r4 * (r2 * c.k4 + c.k3));
}

// The cosine routine's own grouping of the same polynomial.
double poly_c_cos(double r) {
    const PolySet& c = kCosSet;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    // The subtracted bracket is r^2/2 - 1, so this adds 1 - r^2/2 to the higher terms. At r = 0 it
    // gives 0 - (-1) = 1.
    return r4 * ((r2 * c.k2 + c.k1) + r4 * (r2 * c.k4 + c.k3)) - (r2 * 0.5 + -1.0);
}

// Medium reduction (a < 500000): two-stage Cody-Waite. Gives r, the quadrant n and the exponent e of the
// first-stage r, which picks the polynomial's length.
void reduce_medium(double a, double& r, int& n, int& e) {
    // Truncation after adding 0.5 rounds to the nearest quadrant because a is not negative. For a
    // = 3, 1.91 + 0.5 gives n = 2 and r = 3 - pi = -0.1416, so r may be negative and stays within
    // about pi/4 of zero.
    n = static_cast<int>(a * kTwoByPi + 0.5);
    const double d = static_cast<double>(n);
    double h = a - d * kP1;
    r = h - d * kP1t;
    e = biased_exp(bits_of(r));
    // The subtraction cancelled more than 15 leading bits, which happens when a lies close to a
    // multiple of pi/2. The rounding of kP1t then shows in r, so the second split of pi/2 is used
    // for more digits.
    if (biased_exp(bits_of(a)) - e > 15) {
        const double t = h;
        const double w = d * kP2;
        h = t - w;
        // (t - h) - w recovers what the rounding of t - w lost. Regrouping it algebraically would
        // make it zero and throw the correction away.
        const double tail = d * kP2t - ((t - h) - w);
        r = h - tail;
    }
}

}  // namespace

extern "C" {

// The bits of 2/pi in 36-bit words, highest first, behind a zero word. A finite float's exponent
// is at most 127, so first is at most 3 and the highest index read, first + 3, is the last entry.
const uint64_t vl_msvcr_two_by_pi36_[7] = {0,           0x145F,      0x306DC9C88, 0x2A53F84EA,
                                           0xFA3EA69BB, 0x81B6C52B3, 0x278872083};

// Reduces a large argument by multiplying its mantissa with only those words of 2/pi that matter
// at its size. x_bits must be a finite float of magnitude at least 1, widened to double; its sign
// bit is ignored. Gives r in radians, within about pi/4 of zero, and the quadrant modulo 4.
void vl_msvcr_rem_piby2f_(uint64_t x_bits, double* r, int* region) {
    constexpr uint64_t kM36 = (uint64_t{1} << 36) - 1;
    const uint64_t* P = vl_msvcr_two_by_pi36_;
    const int xexp = biased_exp(x_bits) - 1023;
    // A widened float has its 23 mantissa bits at the top of the double's 52, hence the shift by
    // 29; the OR adds the implicit one. A 24-bit m times a 36-bit word takes at most 60 bits,
    // which leaves room for the carry in 64.
    const uint64_t m = ((x_bits >> 29) & 0x7FFFFF) | 0x800000;
    // Whole words of the exponent move the table index and the remainder, 0 to 35, moves the
    // binary point. 2^40 gives first = 1 and rexp = 4.
    const int first = xexp / 36;
    const int rexp = xexp - 36 * first;

    // Only four words are computed, but the normalisation below can raise i to 4 and then looks at
    // piece(i + 1), so indices 4 and 5 must exist and be zero.
    uint64_t res[6] = {0, 0, 0, 0, 0, 0};
    // Long multiplication from the lowest word up, each carry going into the next. What overflows
    // above res[0] stands for multiples of 2^36 quadrants, that is whole turns, and can be
    // dropped.
    uint64_t u = P[first + 3] * m;
    res[3] = u & kM36;
    u = P[first + 2] * m + (u >> 36);
    res[2] = u & kM36;
    u = P[first + 1] * m + (u >> 36);
    res[1] = u & kM36;
    u = P[first] * m + (u >> 36);
    res[0] = u & kM36;

    // Shifts the product so that the lowest bit of ltb weighs half a quadrant. A product of 5.7
    // quadrants gives ltb = 11: the low bit is set, so the quadrant becomes (5 + 1) & 3 = 2 and
    // the remainder is -0.3.
    const uint64_t ltb = ((res[0] << 36) | res[1]) >> (35 - rexp);
    const bool upper = (ltb & 1) != 0;  // the fraction is at least one half: reduce towards the next quadrant
    const uint64_t low_mask = (uint64_t{1} << (36 - rexp)) - 1;
    // Complementing the fraction's bits gives one minus the fraction, apart from the last place,
    // so a remainder towards the next quadrant is held as a positive magnitude until its sign is
    // set at the end.
    auto piece = [&](int i) { return upper ? (~res[i] & kM36) : res[i]; };
    *region = static_cast<int>((upper ? (ltb >> 1) + 1 : ltb >> 1) & 3);
    uint64_t mant = (upper ? ~res[1] : res[1]) & low_mask;

    int i = 1;
    // Near a quadrant boundary the leading fraction bits are zeros, so further words are drawn in
    // to keep precision. The 2^16 limit means a 36-bit shift leaves mant below 2^52.
    while (mant < (uint64_t{1} << 16) && i < 4) {
        ++i;
        mant = (mant << 36) | piece(i);
    }
    const uint64_t next = piece(i + 1);
    int bc = 0;
    // Moves the leading one up to bit 52, by sixes and then singly, with bc counting the shifts.
    // The test for zero keeps an empty mantissa from looping forever.
    while (mant != 0 && mant < (uint64_t{1} << 46)) {
        bc += 6;
        mant <<= 6;
    }
    while (mant != 0 && mant < (uint64_t{1} << 52)) {
        bc += 1;
        mant <<= 1;
    }
    // The count is taken modulo 64 as the processor's shift does; it stays in 0..36 for float arguments.
    mant |= next >> ((36 - bc) & 63);
    // Drops the implicit one and builds the exponent: 1075 is the bias 1023 plus 52, corrected by
    // the weight of word i and by the shifts. The number counts quadrants until the final
    // multiplication by pi/2.
    uint64_t bits = (mant & ((uint64_t{1} << 52) - 1)) |
                    (static_cast<uint64_t>(1075 + rexp - bc - 36 * i) << 52);
    if (upper) bits |= uint64_t{1} << 63;
    *r = D(bits) * kPiBy2;
}

// Entry i holds atan((i + 16) / 256), from atan(1/16) up to atan(1) = pi/4. Smaller ratios never
// use the table, hence the offset of 16 where it is read.
const double vl_msvcr_atan_jby256[241] = {
    D(0x3FAFF55BB72CFDE9), D(0x3FB0F99EA71D52A6), D(0x3FB1F86DBF082D58),
    D(0x3FB2F719318A4A9A), D(0x3FB3F59F0E7C559D), D(0x3FB4F3FD677292FB),
    D(0x3FB5F2324FD2D7B2), D(0x3FB6F03BDCEA4B0C), D(0x3FB7EE182602F10E),
    D(0x3FB8EBC54478FB28), D(0x3FB9E94153CFDCF1), D(0x3FBAE68A71C722B8),
    D(0x3FBBE39EBE6F07C3), D(0x3FBCE07C5C3CCA32), D(0x3FBDDD21701EBA6E),
    D(0x3FBED98C2190043A), D(0x3FBFD5BA9AAC2F6D), D(0x3FC068D584212B3D),
    D(0x3FC0E6ADCCF40881), D(0x3FC1646541060850), D(0x3FC1E1FAFB043726),
    D(0x3FC25F6E171A535C), D(0x3FC2DCBDB2FBA1FF), D(0x3FC359E8EDEB99A3),
    D(0x3FC3D6EEE8C6626C), D(0x3FC453CEC6092A9E), D(0x3FC4D087A9DA4F17),
    D(0x3FC54D18BA11570A), D(0x3FC5C9811E3EC269), D(0x3FC645BFFFB3AA73),
    D(0x3FC6C1D4898933D8), D(0x3FC73DBDE8A7D201), D(0x3FC7B97B4BCE5B02),
    D(0x3FC8350BE398EBC7), D(0x3FC8B06EE2879C28), D(0x3FC92BA37D050271),
    D(0x3FC9A6A8E96C8626), D(0x3FCA217E601081A5), D(0x3FCA9C231B403279),
    D(0x3FCB1696574D780B), D(0x3FCB90D7529260A2), D(0x3FCC0AE54D768466),
    D(0x3FCC84BF8A742E6D), D(0x3FCCFE654E1D5395), D(0x3FCD77D5DF205736),
    D(0x3FCDF110864C9D9D), D(0x3FCE6A148E96EC4D), D(0x3FCEE2E1451D980C),
    D(0x3FCF5B75F92C80DD), D(0x3FCFD3D1FC40DBE4), D(0x3FD025FA510665B5),
    D(0x3FD061EEA03D6290), D(0x3FD09DC597D86362), D(0x3FD0D97EE509ACB3),
    D(0x3FD1151A362431C9), D(0x3FD150973A9CE546), D(0x3FD18BF5A30BF178),
    D(0x3FD1C735212DD883), D(0x3FD2025567E47C95), D(0x3FD23D562B381041),
    D(0x3FD278372057EF45), D(0x3FD2B2F7FD9B5FE2), D(0x3FD2ED987A823CFE),
    D(0x3FD328184FB58951), D(0x3FD362773707EBCB), D(0x3FD39CB4EB76157B),
    D(0x3FD3D6D129271134), D(0x3FD410CBAD6C7D32), D(0x3FD44AA436C2AF09),
    D(0x3FD4845A84D0C21B), D(0x3FD4BDEE586890E6), D(0x3FD4F75F73869978),
    D(0x3FD530AD9951CD49), D(0x3FD569D88E1B4CD7), D(0x3FD5A2E0175E0F4E),
    D(0x3FD5DBC3FBBE768D), D(0x3FD614840309CFE1), D(0x3FD64D1FF635C1C5),
    D(0x3FD685979F5FA6FD), D(0x3FD6BDEAC9CBD76C), D(0x3FD6F61941E4DEF0),
    D(0x3FD72E22D53AA2A9), D(0x3FD7660752817501), D(0x3FD79DC6899118D1),
    D(0x3FD7D5604B63B3F7), D(0x3FD80CD46A14B1D0), D(0x3FD84422B8DF95D7),
    D(0x3FD87B4B0C1EBEDB), D(0x3FD8B24D394A1B25), D(0x3FD8E92916F5CDE8),
    D(0x3FD91FDE7CD0C662), D(0x3FD9566D43A34907), D(0x3FD98CD5454D6B18),
    D(0x3FD9C3165CC58107), D(0x3FD9F93066168001), D(0x3FDA2F233E5E530B),
    D(0x3FDA64EEC3CC23FC), D(0x3FDA9A92D59E98CF), D(0x3FDAD00F5422058B),
    D(0x3FDB056420AE9343), D(0x3FDB3A911DA65C6C), D(0x3FDB6F962E737EFB),
    D(0x3FDBA473378624A5), D(0x3FDBD9281E528191), D(0x3FDC0DB4C94EC9EF),
    D(0x3FDC42191FF11EB6), D(0x3FDC76550AAD71F8), D(0x3FDCAA6872F3631B),
    D(0x3FDCDE53432C1350), D(0x3FDD121566B7F2AD), D(0x3FDD45AEC9EC862B),
    D(0x3FDD791F5A1226F4), D(0x3FDDAC670561BB4F), D(0x3FDDDF85BB026974),
    D(0x3FDE127B6B0744AF), D(0x3FDE4548066CF51A), D(0x3FDE77EB7F175A34),
    D(0x3FDEAA65C7CF28C4), D(0x3FDEDCB6D43F8434), D(0x3FDF0EDE98F393CF),
    D(0x3FDF40DD0B541417), D(0x3FDF72B221A4E495), D(0x3FDFA45DD3029258),
    D(0x3FDFD5E0175FDF83), D(0x3FE0039C73C1A40B), D(0x3FE01C341E82422D),
    D(0x3FE034B709250488), D(0x3FE04D25314342E5), D(0x3FE0657E94DB30CF),
    D(0x3FE07DC3324E9B38), D(0x3FE095F30861A58F), D(0x3FE0AE0E1639866C),
    D(0x3FE0C6145B5B43DA), D(0x3FE0DE05D7AA6F7C), D(0x3FE0F5E28B67E295),
    D(0x3FE10DAA77307A0D), D(0x3FE1255D9BFBD2A8), D(0x3FE13CFBFB1B056E),
    D(0x3FE1548596376469), D(0x3FE16BFA6F5137E1), D(0x3FE1835A88BE7C13),
    D(0x3FE19AA5E5299F99), D(0x3FE1B1DC87904284), D(0x3FE1C8FE7341F64F),
    D(0x3FE1E00BABDEFEB3), D(0x3FE1F7043557138A), D(0x3FE20DE813E823B1),
    D(0x3FE224B74C1D192A), D(0x3FE23B71E2CC9E6A), D(0x3FE25217DD17E501),
    D(0x3FE268A940696DA6), D(0x3FE27F261273D1B3), D(0x3FE2958E59308E30),
    D(0x3FE2ABE21ADED073), D(0x3FE2C2215E024465), D(0x3FE2D84C2961E48B),
    D(0x3FE2EE628406CBCA), D(0x3FE30464753B090A), D(0x3FE31A52048874BE),
    D(0x3FE3302B39B78856), D(0x3FE345F01CCE37BB), D(0x3FE35BA0B60ECCCE),
    D(0x3FE3713D0DF6C503), D(0x3FE386C52D3DB11E), D(0x3FE39C391CD41719),
    D(0x3FE3B198E5E2564A), D(0x3FE3C6E491C78DC4), D(0x3FE3DC1C2A188504),
    D(0x3FE3F13FB89E96F4), D(0x3FE4064F47569F48), D(0x3FE41B4AE06FEA41),
    D(0x3FE430328E4B26D5), D(0x3FE445065B795B55), D(0x3FE459C652BADC7F),
    D(0x3FE46E727EFE4715), D(0x3FE4830AEB5F7BFD), D(0x3FE4978FA3269EE1),
    D(0x3FE4AC00B1C71762), D(0x3FE4C05E22DE94E4), D(0x3FE4D4A8023414E8),
    D(0x3FE4E8DE5BB6EC04), D(0x3FE4FD013B7DD17E), D(0x3FE51110ADC5ED81),
    D(0x3FE5250CBEF1E9FA), D(0x3FE538F57B89061E), D(0x3FE54CCAF0362C8F),
    D(0x3FE5608D29C70C34), D(0x3FE5743C352B33B9), D(0x3FE587D81F732FBA),
    D(0x3FE59B60F5CFAB9D), D(0x3FE5AED6C5909517), D(0x3FE5C2399C244260),
    D(0x3FE5D58987169B18), D(0x3FE5E8C6941043CF), D(0x3FE5FBF0D0D5CC49),
    D(0x3FE60F084B46E05E), D(0x3FE6220D115D7B8D), D(0x3FE634FF312D1F3B),
    D(0x3FE647DEB8E20B8F), D(0x3FE65AABB6C07B02), D(0x3FE66D663923E086),
    D(0x3FE6800E4E7E2857), D(0x3FE692A40556FB6A), D(0x3FE6A5276C4B0575),
    D(0x3FE6B798920B3D98), D(0x3FE6C9F7855C3198), D(0x3FE6DC44551553AE),
    D(0x3FE6EE7F10204AEF), D(0x3FE700A7C5784633), D(0x3FE712BE84295198),
    D(0x3FE724C35B4FAE7B), D(0x3FE736B65A172DFF), D(0x3FE748978FBA8E0F),
    D(0x3FE75A670B82D8D8), D(0x3FE76C24DCC6C6C0), D(0x3FE77DD112EA22C7),
    D(0x3FE78F6BBD5D315E), D(0x3FE7A0F4EB9C19A2), D(0x3FE7B26CAD2E50FD),
    D(0x3FE7C3D311A6092B), D(0x3FE7D528289FA093), D(0x3FE7E66C01C114FD),
    D(0x3FE7F79EACB97898), D(0x3FE808C03940694A), D(0x3FE819D0B7158A4C),
    D(0x3FE82AD036000005), D(0x3FE83BBEC5CDEE22), D(0x3FE84C9C7653F7EA),
    D(0x3FE85D69576CC2C5), D(0x3FE86E2578F87AE5), D(0x3FE87ED0EADC5A2A),
    D(0x3FE88F6BBD023118), D(0x3FE89FF5FF57F1F7), D(0x3FE8B06FC1CF3DFE),
    D(0x3FE8C0D9145CF49D), D(0x3FE8D13206F8C4CA), D(0x3FE8E17AA99CC05D),
    D(0x3FE8F1B30C44F167), D(0x3FE901DB3EEEF187), D(0x3FE911F35199833B),
    D(0x3FE921FB54442D18),
};

// Entry k is the rounded reciprocal of 0.5 + k/256, falling from 2 to 1. The 129th entry is needed
// because logf_ rounds its index up to 128.
const float vl_msvcr_log_F_inv[129] = {
    F(0x40000000), F(0x3FFE03F8), F(0x3FFC0FC1), F(0x3FFA232D), F(0x3FF83E10), F(0x3FF6603E),
    F(0x3FF4898D), F(0x3FF2B9D6), F(0x3FF0F0F1), F(0x3FEF2EB7), F(0x3FED7304), F(0x3FEBBDB3),
    F(0x3FEA0EA1), F(0x3FE865AC), F(0x3FE6C2B4), F(0x3FE52598), F(0x3FE38E39), F(0x3FE1FC78),
    F(0x3FE07038), F(0x3FDEE95C), F(0x3FDD67C9), F(0x3FDBEB62), F(0x3FDA740E), F(0x3FD901B2),
    F(0x3FD79436), F(0x3FD62B81), F(0x3FD4C77B), F(0x3FD3680D), F(0x3FD20D21), F(0x3FD0B6A0),
    F(0x3FCF6475), F(0x3FCE168A), F(0x3FCCCCCD), F(0x3FCB8728), F(0x3FCA4588), F(0x3FC907DA),
    F(0x3FC7CE0C), F(0x3FC6980C), F(0x3FC565C8), F(0x3FC43730), F(0x3FC30C31), F(0x3FC1E4BC),
    F(0x3FC0C0C1), F(0x3FBFA030), F(0x3FBE82FA), F(0x3FBD6910), F(0x3FBC5264), F(0x3FBB3EE7),
    F(0x3FBA2E8C), F(0x3FB92144), F(0x3FB81703), F(0x3FB70FBB), F(0x3FB60B61), F(0x3FB509E7),
    F(0x3FB40B41), F(0x3FB30F63), F(0x3FB21643), F(0x3FB11FD4), F(0x3FB02C0B), F(0x3FAF3ADE),
    F(0x3FAE4C41), F(0x3FAD602B), F(0x3FAC7692), F(0x3FAB8F6A), F(0x3FAAAAAB), F(0x3FA9C84A),
    F(0x3FA8E83F), F(0x3FA80A81), F(0x3FA72F05), F(0x3FA655C4), F(0x3FA57EB5), F(0x3FA4A9CF),
    F(0x3FA3D70A), F(0x3FA3065E), F(0x3FA237C3), F(0x3FA16B31), F(0x3FA0A0A1), F(0x3F9FD80A),
    F(0x3F9F1166), F(0x3F9E4CAD), F(0x3F9D89D9), F(0x3F9CC8E1), F(0x3F9C09C1), F(0x3F9B4C70),
    F(0x3F9A90E8), F(0x3F99D723), F(0x3F991F1A), F(0x3F9868C8), F(0x3F97B426), F(0x3F97012E),
    F(0x3F964FDA), F(0x3F95A025), F(0x3F94F209), F(0x3F944581), F(0x3F939A86), F(0x3F92F114),
    F(0x3F924925), F(0x3F91A2B4), F(0x3F90FDBC), F(0x3F905A38), F(0x3F8FB824), F(0x3F8F177A),
    F(0x3F8E7835), F(0x3F8DDA52), F(0x3F8D3DCB), F(0x3F8CA29C), F(0x3F8C08C1), F(0x3F8B7034),
    F(0x3F8AD8F3), F(0x3F8A42F8), F(0x3F89AE41), F(0x3F891AC7), F(0x3F888889), F(0x3F87F781),
    F(0x3F8767AB), F(0x3F86D905), F(0x3F864B8A), F(0x3F85BF37), F(0x3F853408), F(0x3F84A9FA),
    F(0x3F842108), F(0x3F839930), F(0x3F83126F), F(0x3F828CC0), F(0x3F820821), F(0x3F81848E),
    F(0x3F810204), F(0x3F808081), F(0x3F800000),
};

// Leading part of ln(1 + k/128), with the rest in the tail table at the same index. The two tables
// belong together: replacing an entry in one alone breaks the sum.
const float vl_msvcr_log_128_lead[129] = {
    F(0x00000000), F(0x3BFF0000), F(0x3C7E0000), F(0x3CBDC000), F(0x3CFC1000), F(0x3D1CF000),
    F(0x3D3BA000), F(0x3D5A1000), F(0x3D785000), F(0x3D8B2000), F(0x3D9A0000), F(0x3DA8D000),
    F(0x3DB78000), F(0x3DC61000), F(0x3DD49000), F(0x3DE2F000), F(0x3DF13000), F(0x3DFF6000),
    F(0x3E06B000), F(0x3E0DB000), F(0x3E14A000), F(0x3E1B8000), F(0x3E226000), F(0x3E293000),
    F(0x3E2FF000), F(0x3E36B000), F(0x3E3D5000), F(0x3E43F000), F(0x3E4A9000), F(0x3E511000),
    F(0x3E579000), F(0x3E5E1000), F(0x3E647000), F(0x3E6AE000), F(0x3E713000), F(0x3E778000),
    F(0x3E7DC000), F(0x3E820000), F(0x3E851000), F(0x3E882000), F(0x3E8B3000), F(0x3E8E4000),
    F(0x3E914000), F(0x3E944000), F(0x3E974000), F(0x3E9A3000), F(0x3E9D3000), F(0x3EA02000),
    F(0x3EA30000), F(0x3EA5F000), F(0x3EA8D000), F(0x3EABB000), F(0x3EAE8000), F(0x3EB16000),
    F(0x3EB43000), F(0x3EB70000), F(0x3EB9C000), F(0x3EBC9000), F(0x3EBF5000), F(0x3EC21000),
    F(0x3EC4D000), F(0x3EC78000), F(0x3ECA3000), F(0x3ECCE000), F(0x3ECF9000), F(0x3ED24000),
    F(0x3ED4E000), F(0x3ED78000), F(0x3EDA2000), F(0x3EDCC000), F(0x3EDF5000), F(0x3EE1E000),
    F(0x3EE47000), F(0x3EE70000), F(0x3EE99000), F(0x3EEC1000), F(0x3EEEA000), F(0x3EF12000),
    F(0x3EF3A000), F(0x3EF61000), F(0x3EF89000), F(0x3EFB0000), F(0x3EFD7000), F(0x3EFFE000),
    F(0x3F012000), F(0x3F025000), F(0x3F039000), F(0x3F04C000), F(0x3F05F000), F(0x3F072000),
    F(0x3F084000), F(0x3F097000), F(0x3F0AA000), F(0x3F0BC000), F(0x3F0CF000), F(0x3F0E1000),
    F(0x3F0F4000), F(0x3F106000), F(0x3F118000), F(0x3F12A000), F(0x3F13C000), F(0x3F14E000),
    F(0x3F160000), F(0x3F172000), F(0x3F183000), F(0x3F195000), F(0x3F1A7000), F(0x3F1B8000),
    F(0x3F1C9000), F(0x3F1DB000), F(0x3F1EC000), F(0x3F1FD000), F(0x3F20E000), F(0x3F21F000),
    F(0x3F230000), F(0x3F241000), F(0x3F252000), F(0x3F263000), F(0x3F273000), F(0x3F284000),
    F(0x3F295000), F(0x3F2A5000), F(0x3F2B5000), F(0x3F2C6000), F(0x3F2D6000), F(0x3F2E6000),
    F(0x3F2F7000), F(0x3F307000), F(0x3F317000),
};

const float vl_msvcr_log_128_tail[129] = {
    F(0x00000000), F(0x3429AC41), F(0x35A8B0FC), F(0x368D83EA), F(0x361B0E78), F(0x3687B9FE),
    F(0x3631EC65), F(0x36DD7119), F(0x35C30045), F(0x379B7751), F(0x37EBCB0D), F(0x37839F83),
    F(0x37528AE5), F(0x37A2EB18), F(0x36DA7495), F(0x36A91EB7), F(0x3783B715), F(0x371131DB),
    F(0x383F3E68), F(0x38156A97), F(0x38297C0F), F(0x387E100F), F(0x3815B665), F(0x37E5E3A1),
    F(0x38183853), F(0x35FE719D), F(0x38448108), F(0x38503290), F(0x373539E8), F(0x385E0FF1),
    F(0x3864A740), F(0x3786742D), F(0x387BE3CD), F(0x3685AD3E), F(0x3803B715), F(0x37ADCBDC),
    F(0x380C36AF), F(0x371652D3), F(0x38927139), F(0x38C5FCD7), F(0x38AE55D5), F(0x3818C169),
    F(0x38A0FDE7), F(0x38AD09EF), F(0x3862BAE1), F(0x38EECD4C), F(0x3798AAD2), F(0x37421A1A),
    F(0x38C5E10E), F(0x37BF2AEE), F(0x382D872D), F(0x37EE2E8A), F(0x38DEDFAC), F(0x3802F2B9),
    F(0x38481E9B), F(0x380EAA2B), F(0x38EBFB5D), F(0x38255FDD), F(0x38783B82), F(0x3851DA1E),
    F(0x374E1B05), F(0x388F439B), F(0x38CA0E10), F(0x38CAC08B), F(0x3891F65F), F(0x378121CB),
    F(0x386C9A9A), F(0x38949923), F(0x38777BCC), F(0x37B12D26), F(0x38A6CED3), F(0x38EBD3E6),
    F(0x38FBE3CD), F(0x38D785C2), F(0x387E7E00), F(0x38F392C5), F(0x37D40983), F(0x38081A7C),
    F(0x3784C3AD), F(0x38CCE923), F(0x380F5FAF), F(0x3891FD38), F(0x38AC47BC), F(0x3897042B),
    F(0x392952D2), F(0x396FCED4), F(0x37F97073), F(0x385E9EAE), F(0x3865C84A), F(0x38130BA3),
    F(0x3979CF16), F(0x3938CAC9), F(0x38C3D2F4), F(0x39755DEC), F(0x38E6B467), F(0x395C0FB8),
    F(0x383EBCE0), F(0x38DCD192), F(0x39186BDF), F(0x392DE74C), F(0x392F0944), F(0x391BFF61),
    F(0x38E9ED44), F(0x38686DC8), F(0x396B99A7), F(0x39099C89), F(0x37A27673), F(0x390BDAA3),
    F(0x397069AB), F(0x388449FF), F(0x39013538), F(0x392DC268), F(0x3947F423), F(0x394FF17C),
    F(0x3945E10E), F(0x3929E8F5), F(0x38F85DB0), F(0x38735F99), F(0x396C08DB), F(0x3909E600),
    F(0x37B4996F), F(0x391233CC), F(0x397CEAD9), F(0x38ADB5CD), F(0x3920261A), F(0x3958EE36),
    F(0x35AA4905), F(0x37CBD11E), F(0x3805FDF4),
};

}  // extern "C"

namespace vl::sim::fp {

// Works on |x| and applies the sign at the end, except up to pi/4, where the odd polynomial takes
// the signed value directly.
float sinf_(float x) {
    if (is_inf(x)) return default_nan();
    if (is_nan(x)) return quiet(x);
    const double xd = x;
    const double a = std::fabs(xd);
    const uint64_t A = bits_of(a);
    if (A <= kPiBy4Bits) {
        // Below 2^-13 the cubic term is under half a unit in the last place of a float, so x is
        // the answer, and -0.0 keeps its sign. Below 2^-7 the cubic term alone is enough.
        if (A < 0x3F20000000000000) return x;
        if (A < 0x3F80000000000000) return static_cast<float>(xd + ((xd * xd) * xd) * kSinSet.s1);
        return static_cast<float>(poly_s(xd, kSinSet));
    }
    double r;
    int n;
    double v;
    if (A >= kLargeBits) {
        vl_msvcr_rem_piby2f_(A, &r, &n);
        v = (n & 1) == 0 ? poly_s(r, kSinSet) : poly_c_sin(r);
    } else {
        int e;
        reduce_medium(a, r, n, e);
        const double r2 = r * r;
        // e is a biased exponent: 1010 means |r| of at least 2^-13 and 991 at least 2^-32. Smaller
        // remainders need fewer terms, down to r itself or 1.0.
        if ((n & 1) == 0)
            v = e >= 1010 ? poly_s(r, kSinSet) : e >= 991 ? r + (r * kSinSet.s1) * r2 : r;
        else
            v = e >= 1010 ? poly_c_sin(r) : e >= 991 ? r2 * -0.5 + 1.0 : 1.0;
    }
    const bool neg = (bits_of(x) >> 31) != 0;
    // Quadrants 2 and 3 of |x| have a negative sine, and a negative x flips it again. For x = -4,
    // n is 3 and neg is true, so the two cancel and cos(r) = 0.757 stands.
    if (((n >> 1) & 1) != static_cast<int>(neg)) v = 0.0 - v;
    return static_cast<float>(v);
}

float cosf_(float x) {
    if (is_inf(x)) return default_nan();
    if (is_nan(x)) return quiet(x);
    const double a = std::fabs(static_cast<double>(x));
    const uint64_t A = bits_of(a);
    // Cosine is even, so the sign of x is gone from here on. Small inputs have no shortcut; zero
    // gives exactly 1 through the polynomial.
    if (A <= kPiBy4Bits) return static_cast<float>(poly_c_cos(a));
    double r;
    int n;
    double v;
    if (A >= kLargeBits) {
        vl_msvcr_rem_piby2f_(A, &r, &n);
        v = (n & 1) == 0 ? poly_c_cos(r) : poly_s(r, kCosSet);
    } else {
        int e;
        reduce_medium(a, r, n, e);
        const double r2 = r * r;
        if ((n & 1) == 0)
            v = e >= 1010 ? poly_c_cos(r) : e >= 991 ? r2 * -0.5 + 1.0 : 1.0;
        else
            v = e >= 1010 ? poly_s(r, kCosSet) : e >= 991 ? r + (r * kCosSet.s1) * r2 : r;
    }
    // Cosine is negative in quadrants 1 and 2, exactly those where n + 1 has bit 1 set. For x = 2,
    // n = 1 and r = 0.429, so sin(r) = 0.416 becomes -0.416.
    if (((n + 1) & 2) != 0) v = 0.0 - v;
    return static_cast<float>(v);
}

namespace {

// q * 2^-100 for the scaled quotient of a tiny ratio, formed bit by bit so that the one rounding to float
// comes last.
double unscale_100(double q) {
    const uint64_t bits = bits_of(q);
    const uint64_t sign = bits & (uint64_t{1} << 63);
    const int e = biased_exp(bits);
    // Taking 100 from the exponent field divides by 2^100 exactly while the result remains a
    // normal double.
    if (e >= 101) return D(bits - (uint64_t{100} << 52));
    if (e < 47) return D(sign);
    const uint64_t sig = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    // The result is a subnormal double, so the significand is shifted into its fixed unit of
    // 2^-1074: one place for e = 100, one more for each lower exponent. The highest bit dropped
    // decides the rounding, with halves going up.
    const int shift = (100 - e) + 1;
    uint64_t m = sig >> shift;
    if ((sig >> (shift - 1)) & 1) ++m;
    return D(sign | m);
}

}  // namespace

float atan2f_(float y, float x) {
    // x is tested first, so when both are NaN the result carries the sign and payload of x.
    if (is_nan(x)) return quiet(x);
    if (is_nan(y)) return quiet(y);
    const bool xneg = (bits_of(x) >> 31) != 0;
    const bool yneg = (bits_of(y) >> 31) != 0;
    // Signs are read from the bits, so zeros count with their sign: y = +0 with x = -0 gives pi,
    // while with x = +0 it gives y back.
    if ((bits_of(y) & 0x7FFFFFFFu) == 0) {
        if (xneg) return F(yneg ? 0xC0490FDBu : 0x40490FDBu);
        return y;
    }
    if ((bits_of(x) & 0x7FFFFFFFu) == 0) return F(yneg ? 0xBFC90FDBu : 0x3FC90FDBu);
    const double xd = x;
    const double yd = y;
    // The exponent gap bounds |y / x| to within a factor of two without dividing. Float subnormals
    // are normal as doubles, so the gap holds for them too. From 27 up the ratio exceeds 2^26 and
    // the angle is pi/2 in float.
    const int diff = biased_exp(bits_of(yd)) - biased_exp(bits_of(xd));
    if (diff >= 27) return F(yneg ? 0xBFC90FDBu : 0x3FC90FDBu);
    // For such small ratios with positive x the angle equals the ratio in float. From -126 up a
    // float division serves; lower quotients fall among the float subnormals and are formed in
    // double, scaled by 2^100; at -151 and below only a signed zero is left.
    if (!xneg && diff <= -14) {
        if (diff <= -151) return F(yneg ? 0x80000000u : 0u);
        if (diff >= -126) return y / x;
        const double q = (yd * D(0x4630000000000000)) / xd;
        return static_cast<float>(unscale_100(q));
    }
    if (xneg && diff <= -27) return F(yneg ? 0xC0490FDBu : 0x40490FDBu);
    // Two infinities have an exponent gap of 0 and pass the tests above, but their quotient would
    // be NaN. A single infinity has already been settled by the gap.
    if (is_inf(x) && is_inf(y)) {
        if (xneg) return F(yneg ? 0xC016CBE4u : 0x4016CBE4u);
        return F(yneg ? 0xBF490FDBu : 0x3F490FDBu);
    }
    const double ax = std::fabs(xd);
    const double ay = std::fabs(yd);
    // Dividing the smaller magnitude by the larger keeps the ratio in 0 to 1, the range the table
    // covers.
    const bool swap = ay > ax;
    const double u = swap ? ay : ax;
    const double v = swap ? ax : ay;
    const double q0 = v / u;
    double q;
    if (q0 > 0.0625) {
        // With c = j/256 nearest to the ratio, atan(v/u) = atan(c) + atan(r), where r is the small
        // rest computed below. For y = 1, x = 2 the ratio is 0.5, j = 128 and r = 0, so entry 112
        // is the whole answer.
        const int j = static_cast<int>(q0 * 256.0 + 0.5);
        const double dj = j;
        const double r = (v * 256.0 - u * dj) / (u * 256.0 + v * dj);
        q = (r + vl_msvcr_atan_jby256[j - 16]) + (r * (r * r)) * D(0xBFD5555555550877);
    } else if (q0 < D(0x3F1A36E2EB1C432D)) {
        // Below 0.0001 the cubic term is too small to reach a float's last bit.
        q = q0;
    } else {
        const double s = q0 * q0;
        q = q0 - (q0 * s) * (D(0x3FD5555555555538) - s * (s * D(0xBFC2492482BD6BE1) + D(0x3FC99999999643A3)));
    }
    // The reductions are undone in this order: swap, left half-plane, sign. For y = -2, x = -1 the
    // angle 0.4636 becomes 1.1071, then 2.0344, then -2.0344.
    if (swap) q = kPiBy2 - q;
    if (xneg) q = kPi - q;
    if (yneg) q = -q;
    return static_cast<float>(q);
}

float logf_(float x) {
    const uint32_t b = bits_of(x);
    if ((b & 0x7F800000u) == 0x7F800000u) {
        if (b == 0x7F800000u) return x;
        if (b == 0xFF800000u) return default_nan();
        return quiet(x);
    }
    uint32_t m;
    int n;
    if (b <= 0x007FFFFFu) {  // +0 or a positive subnormal: normalise through 1.m - 1
        // Treating the mantissa as 1.m and subtracting 1 lets the float subtraction normalise it.
        // The true value is t * 2^-126, hence 127 + 126 = 253. For b = 1, t is 2^-23 and n is
        // -149. A zero also comes through here, but its m and n are not used.
        const float t = F(b | 0x3F800000u) - 1.0f;
        m = bits_of(t) & 0x7FFFFFu;
        n = static_cast<int>((bits_of(t) >> 23) & 0xFF) - 253;
    } else {
        m = b & 0x7FFFFFu;
        n = static_cast<int>((b >> 23) & 0xFF) - 127;
    }
    // This pattern is the float nearest to e; its logarithm is pinned to exactly 1.
    if (b == 0x402DF854u) return 1.0f;
    const float r = x - 1.0f;
    // Close to 1 the table sum would cancel heavily, so a series in u = r / (2 + r) is used. It is
    // arranged as a small correction to r, which is added last; x = 1 gives 0.
    if (std::fabs(r) < 0.0625f) {
        const float u = r / (2.0f + r);
        const float v = u + u;
        const float w = v * v;
        return ((w * F(0x3C4CCCCD) + F(0x3DAAAAAB)) * (v * w) - r * u) + r;
    }
    if (x > 0.0f) {
        const float E = static_cast<float>(n);
        // Rounds the mantissa to its top 7 bits, the next bit deciding, so k runs from 0 to 128.
        // For m = 0x7F8000 the carry gives j = 0x800000, and because j is added to the exponent
        // pattern rather than ORed, Fk becomes 1.0.
        const uint32_t j = (m & 0x7F0000u) + 2 * (m & 0x8000u);
        const uint32_t k = j >> 16;
        const float Fk = F(j + 0x3F000000u);
        const float Y = F(m | 0x3F000000u);
        // u is (Fk - Y) / Fk, so ln(Y / Fk) = ln(1 - u), and p is the series for its negative. For
        // x = 3, Y and Fk are both 0.75, so u = 0 and the tables supply everything with n = 1 and
        // k = 64.
        const float u = (Fk - Y) * vl_msvcr_log_F_inv[k];
        const float p = u * u * (F(0x3EAAAAAB) * u + 0.5f) + u;
        // ln 2 is split so that E times its 12-bit leading part is exact. The small parts are
        // summed apart and joined last; another grouping would change the rounding.
        return (E * F(0x3F317000) + vl_msvcr_log_128_lead[k]) + ((E * F(0x3805FDF4) - p) + vl_msvcr_log_128_tail[k]);
    }
    if ((b & 0x7FFFFFFFu) == 0) return F(0xFF800000u);
    return default_nan();
}

float fmodf_(float x, float y) {
    const bool xn = is_nan(x);
    const bool yn = is_nan(y);
    if (!xn && !yn) {
        // An infinite y gives the default NaN as well, although std::fmod would return a finite x
        // unchanged.
        if (is_inf(x) || is_inf(y) || (bits_of(y) & 0x7FFFFFFFu) == 0) return default_nan();
        return std::fmod(x, y);
    }
    if (xn != yn) return quiet(xn ? x : y);
    // With two NaNs the larger payload wins, compared without signs and with the quiet bit set in
    // both. On a tie y is returned unless it is negative, in which case x is.
    const uint32_t qx = (bits_of(x) & 0x7FFFFFFFu) | 0x400000u;
    const uint32_t qy = (bits_of(y) & 0x7FFFFFFFu) | 0x400000u;
    float r;
    if (qy > qx)
        r = y;
    else if ((bits_of(y) >> 31) != 0)
        r = x;
    else if (qy == qx)
        r = y;
    else
        r = x;
    return quiet(r);
}

float asinf_(float x) {
    if (is_nan(x)) return quiet(x);
    const uint32_t b = bits_of(x);
    const int e = static_cast<int>((b >> 23) & 0xFF);
    // Below 2^-14 the arcsine equals x in float; signed zeros and subnormals leave here unchanged.
    if (e < 113) return x;
    if (e >= 127) {
        if (b == 0x3F800000u) return F(0x3FC90FDBu);
        if (b == 0xBF800000u) return F(0xBFC90FDBu);
        return default_nan();
    }
    const float ax = F(b & 0x7FFFFFFFu);
    float r;
    float s = 0.0f;
    if (e == 126) {
        // From 0.5 up, asin(x) = pi/2 - 2 asin(sqrt((1 - x) / 2)) is used, so r never exceeds 0.25
        // in either branch and one rational fit serves both. For x = 0.5, r = 0.25 and s = 0.5.
        r = (1.0f - ax) * 0.5f;
        s = std::sqrt(r);
    } else {
        r = x * x;
    }
    const float p = (((F(0xBB81CE6B) * r + F(0xBC5B3FE1)) * r + F(0xBD678BDD)) * r + F(0x3E3C94DC)) * r;
    const float q = F(0xBF561F0D) * r + F(0x3F8D6FA5);
    const float u = p / q;
    float res;
    if (e < 126) {
        res = ax + ax * u;
    } else {
        // Clearing 16 bits leaves s1 with 8 significant bits, so s1 * s1 is exact and c recovers
        // the part of the root that s1 lacks. pi/4 is split likewise, and the large parts are
        // added last.
        const float s1 = F(bits_of(s) & 0xFFFF0000u);
        const float c = (r - s1 * s1) / (s + s1);
        const float A = F(0x3F490FDA) - 2.0f * s1;
        const float B = F(0x33A22168) - 2.0f * c;
        res = ((B - (2.0f * s) * u) + A) + F(0x3F490FDA);
    }
    return (b >> 31) != 0 ? -res : res;
}

// Rounds after the product and again after the sum, where a fused operation rounds once. With a =
// b = 1 + 2^-27 and c = -(1 + 2^-26) this gives 0, while a fused build would give 2^-54.
double contract_canary(double a, double b, double c) { return a * b + c; }

}  // namespace vl::sim::fp
