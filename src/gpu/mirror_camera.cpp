/*
 * Derives a mirror's camera from a raw record of floats and a table of shake values.
 * shake_table_of cuts that table out of a Windows library file, and kova_shake_table keeps it for
 * later calls. kova_mirror_camera turns the record into 20 floats: a world-to-eye matrix, a field
 * of view, a near distance and two zeros. The first 18 have the form mirror_camera takes, which
 * adds the eye position and the projection.
 */
#include "gpu/mirror_camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/bytes.h"
#include "data/files.h"
#include "data/folders.h"

namespace vl {

namespace {

// The table's address relative to where the library is loaded, not a position in the file;
// shake_table_of converts it. The 4096 bytes hold 1024 floats.
constexpr uint32_t kTableRva = 0x598E0;
constexpr uint32_t kTableBytes = 4096;

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The general inverse of a column-major 4x4 float matrix; false when its determinant is zero.
bool invert4(const float* m, float* out) {
    // Collected apart from out and copied at the end, so out may be the same array as m and stays
    // untouched when the determinant is zero.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return false;
    const float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] * r;
    return true;
}

}  // namespace

std::vector<float> shake_table_of(const std::vector<uint8_t>& b, bool report) {
    std::vector<float> table;
    if (b.size() < 1024 || b[0] != 'M' || b[1] != 'Z') return table;
    const uint64_t e = u32_at(b, 60);
    if (e + 24 > b.size() || std::memcmp(b.data() + e, "PE\0\0", 4) != 0) return table;
    const uint32_t n = u16_at(b, e + 6);
    const uint64_t headers = e + 24 + u16_at(b, e + 20);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t h = headers + 40ull * i;
        const uint64_t v = u32_at(b, h + 12), z = u32_at(b, h + 8), p = u32_at(b, h + 20);
        // The section must hold the whole table, both in memory and in the file's bytes. A section
        // at 0x50000 stored from 0x4E000 puts the table at file offset 0x4E000 + 0x98E0 = 0x578E0.
        if (v < kTableRva + 1 && v + z > kTableRva + kTableBytes - 1 && p + (kTableRva + kTableBytes) - v <= b.size()) {
            table.resize(kTableBytes / 4);
            std::memcpy(table.data(), b.data() + p + kTableRva - v, kTableBytes);
            return table;
        }
    }
    if (report) std::fprintf(stderr, "mirror: no shake table in the Kova DLL\n");
    return table;
}

std::shared_ptr<const std::vector<float>> kova_shake_table() {
    static std::mutex m;
    static std::string root;
    static std::shared_ptr<const std::vector<float>> table;
    std::lock_guard<std::mutex> lock(m);
    const std::string r = game_root();
    // An empty table is kept as well, so a failed search is repeated only after the game root
    // changes. Callers holding the old pointer keep their table alive across that change.
    if (!table || r != root) {
        root = r;
        table = std::make_shared<const std::vector<float>>(
            shake_table_of(read_file(r + "/Jz6Kova_Release_IDL0.dll"), true));
    }
    return table;
}

MirrorCamera mirror_camera(const float* m, float fov, float near) {
    MirrorCamera cam;
    for (int i = 0; i < 16; ++i) cam.view.m[i] = m[i];
    // The inverse of a pure rotation is its transpose, so the eye is minus that times the
    // translation: an unturned view with translation (0, 0, -5) has its eye at (0, 0, 5).
    cam.eye = {-(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]), -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]),
               -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14])};
    // The negated ranges also catch NaN. The fallbacks equal what kova_mirror_camera writes.
    if (!(fov > 0.0f && fov < 3.14159f)) fov = 0.450295f;
    if (!(near > 0.0f && near < 35000.0f)) near = 5.0f;
    const double t = std::tan(double(fov) / 2);
    double* p = cam.proj.m;
    p[0] = 1.0 / t / 2.6153846;
    p[5] = 1.0 / t;
    // Depth runs from 0 at the near distance to 1 at 35000; near below 35000 keeps the divisor
    // from becoming zero.
    p[10] = 35000.0 / (double(near) - 35000.0);
    p[11] = -1;
    p[14] = double(near) * 35000.0 / (double(near) - 35000.0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += cam.proj.m[4 * k + i] * cam.view.m[4 * j + k];
            cam.view_proj.m[4 * j + i] = s;
        }
    return cam;
}

bool kova_mirror_camera(const uint8_t* record, size_t length, float* out) {
    // Checked before the table is fetched, so a short record causes no file read.
    if (length <= 2799) return false;
    return kova_mirror_camera(record, length, *kova_shake_table(), out);
}

bool kova_mirror_camera(const uint8_t* record, size_t length, const std::vector<float>& table, float* out) {
    if (length <= 2799 || table.size() != 1024) return false;
    auto f = [&](int i) {
        float v;
        std::memcpy(&v, record + 4 * i, 4);
        return v;
    };
    auto point = [&](int i) { return V3{f(i), f(i + 1), f(i + 2)}; };
    const V3 W = 0.25f * (point(392) + point(395) + point(398) + point(401));
    const V3 A = point(645), B = point(649), C = point(653);
    const V3 E = 0.01f * (W + C + 700.0f * B + 1300.0f * A);

    // Rises from 0 at about 61111 (220 / 0.0036) to 1 at about 91667 (330 / 0.0036).
    float k = (f(698) * 0.0036f - 220.0f) * 0.009090909f;
    k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);  // NaN stays NaN and is refused below
    const double q = std::trunc(static_cast<double>(f(598)) * 0.001 * 0.0025 * 1024.0);
    // Converting NaN, infinity or a value too big for 64 bits is undefined, so those use entry 0.
    const int64_t index = std::isfinite(q) && std::fabs(q) < 9.0e18 ? static_cast<int64_t>(q) : 0;
    // The mask wraps around in both directions: 1024 reads entry 0 and -1 entry 1023. A record
    // value of 200000 gives index 512.
    const float s = table[static_cast<size_t>(index & 1023)];

    // Z points backwards from the view, as mirror_camera's projection looks along -z; the shake
    // changes its height part alone.
    V3 Z = V3{0.0f, 0.18f * k * s, 0.0f} - (C + 10.0f * B - A);
    const float zl = std::sqrt(Z.x * Z.x + Z.y * Z.y + Z.z * Z.z);
    const float hl = std::sqrt(Z.x * Z.x + Z.z * Z.z) / (zl > 0.0f ? zl : 1.0f);
    // A camera looking straight up or down, or along nothing, has no side axis: no mirror camera then.
    if (!(zl > 0.0f) || !(hl > 0.0f) || !std::isfinite(zl) || !std::isfinite(E.x + E.y + E.z)) return false;
    Z = (1.0f / zl) * Z;
    // Measured again after scaling, so X gets length 1. X has no height part, which keeps the
    // picture from rolling.
    const float h = std::sqrt(Z.x * Z.x + Z.z * Z.z);
    const V3 X{Z.z / h, 0.0f, -Z.x / h};
    const V3 Y = cross(Z, X);
    // Axes and position by columns, eye to world; its inverse is the view that mirror_camera
    // takes.
    const float cam[16] = {X.x, X.y, X.z, 0, Y.x, Y.y, Y.z, 0, Z.x, Z.y, Z.z, 0, E.x, E.y, E.z, 1};
    if (!invert4(cam, out)) std::memcpy(out, cam, sizeof cam);
    out[16] = 0.450295f;
    out[17] = 5.0f;
    out[18] = out[19] = 0.0f;
    return true;
}

}  // namespace vl
