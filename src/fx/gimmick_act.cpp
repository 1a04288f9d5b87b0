/*
 * Turns the bytes of an ACT file into nodes and keyed curves, then poses them at a given time.
 * parse() checks the tables against the buffer, cuts parent links that do not lead to an earlier
 * node and bounds the bone map; pose() leans on this and does not check parents or map entries
 * again. pose() lays the curve values over a copy of the rest transforms, so the loaded data stays
 * as read and one Act can serve several actors at different times.
 */
#include "fx/gimmick_act.h"

#include <cmath>
#include <cstring>

#include "data/files.h"

namespace vl {

namespace {

constexpr size_t kMinBytes = 96;
constexpr size_t kNodeBytes = 52;
constexpr uint32_t kMaxNodes = 255;

// A little-endian 32-bit field; 0 when it does not lie wholly within the bytes.
uint32_t u32(const std::vector<uint8_t>& b, uint64_t at) {
    // The 64-bit offset keeps at + 4 from wrapping, so an offset near the top of the 32-bit range
    // fails this test instead of reading out of bounds.
    if (at + 4 > b.size()) return 0;
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
int32_t i32(const std::vector<uint8_t>& b, uint64_t at) { return int32_t(u32(b, at)); }
float f32(const std::vector<uint8_t>& b, uint64_t at) {
    const uint32_t v = u32(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Time and value, plus one tangent for curves 2 to 4 or two tangents from 5 up. parse() sizes the
// key list by this and eval() strides through it.
int32_t stride_of(int32_t curve) { return curve < 2 ? 2 : curve <= 4 ? 3 : 4; }

// Cubic through (0, y0) and (h, y1) with slopes m0 and m1 per time unit, x being the time since
// the left key. h must not be 0; eval() picks its two keys so that it is not.
float hermite(float x, float h, float y0, float y1, float m0, float m1) {
    const float u = 1.0f / h;
    const float hh = u * (y0 - y1);
    return y0 + x * (m0 + x * (u * (-3 * hh - 2 * m0 - m1) + x * u * u * (2 * hh + m0 + m1)));
}

float bezier(float s, float y0, float p1, float p2, float y1) {
    const float r = 1 - s;
    return r * r * r * y0 + 3 * s * r * r * p1 + 3 * s * s * r * p2 + s * s * s * y1;
}

// T(translate) Rz Ry Rx S(scale), column-major.
Mat4 local_of(const Act::Node& n) {
    constexpr float kRad = 3.14159265358979f / 180.0f;
    const float cx = std::cos(n.rotate[0] * kRad), sx = std::sin(n.rotate[0] * kRad);
    const float cy = std::cos(n.rotate[1] * kRad), sy = std::sin(n.rotate[1] * kRad);
    const float cz = std::cos(n.rotate[2] * kRad), sz = std::sin(n.rotate[2] * kRad);
    Mat4 rx = Mat4::identity(), ry = Mat4::identity(), rz = Mat4::identity();
    rx.m[5] = cx, rx.m[6] = sx, rx.m[9] = -sx, rx.m[10] = cx;
    ry.m[0] = cy, ry.m[2] = -sy, ry.m[8] = sy, ry.m[10] = cy;
    rz.m[0] = cz, rz.m[1] = sz, rz.m[4] = -sz, rz.m[5] = cz;
    Mat4 r = mat_mul(rz, mat_mul(ry, rx));
    // Scaling column c of the finished rotation equals multiplying by S on the right, so the scale
    // acts along the node's own axes before it is turned.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) r.m[4 * c + row] *= n.scale[c];
    r.m[12] = n.translate[0], r.m[13] = n.translate[1], r.m[14] = n.translate[2];
    return r;
}

}  // namespace

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

bool Act::load(const std::string& path) {
    if (!parse(read_file(path))) return false;
    name = base_name(path);
    return true;
}

bool Act::parse(const std::vector<uint8_t>& b) {
    if (b.size() < kMinBytes || std::memcmp(b.data(), "RESOURCE:NU", 11) != 0) return false;
    const uint32_t n = u32(b, 0x20), m = u32(b, 0x2C);
    const uint64_t node_at = u32(b, 0x30), bone_at = u32(b, 0x3C), anim_at = u32(b, 0x40);
    // Nothing has been written yet, so a failure here leaves earlier nodes and channels as they
    // were.
    if (n < 1 || n > kMaxNodes || node_at + kNodeBytes * n > b.size()) return false;
    nodes.assign(n, Node{});
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t r = node_at + kNodeBytes * i;
        Node& node = nodes[i];
        const int32_t parent = i32(b, r + 4);
        // A link to the node itself or to a later one becomes a root, which rules out cycles and
        // lets pose() work in one pass: node 3 may hang on 0 to 2, while a parent of 5 turns into
        // -1.
        node.parent = parent < int32_t(i) ? parent : -1;
        if (node.parent < -1) node.parent = -1;
        for (int k = 0; k < 3; ++k) {
            node.translate[k] = f32(b, r + 16 + 4 * k);
            node.rotate[k] = f32(b, r + 28 + 4 * k);
            node.scale[k] = f32(b, r + 40 + 4 * k);
        }
    }
    bone_map.clear();
    if (m != 0 && bone_at != 0 && bone_at + 4ull * m <= b.size())
        for (uint32_t k = 0; k < m; ++k) {
            const int32_t e = i32(b, bone_at + 4ull * k);
            // An entry out of range falls back to the last node, so the map keeps its length.
            bone_map.push_back(e >= 0 && e < int32_t(n) ? e : int32_t(n) - 1);
        }
    channels.clear();
    if (anim_at != 0 && anim_at + 20 <= b.size()) {
        const uint32_t groups = u32(b, anim_at + 4);
        start = f32(b, anim_at + 8);
        end = f32(b, anim_at + 12);
        fps = f32(b, anim_at + 16);
        for (uint32_t g = 0; g < groups; ++g) {
            const uint64_t slot = anim_at + 20 + 4ull * g;
            if (slot >= b.size()) break;
            // The sum is cut to 32 bits, so an offset can lead backwards: 0x100 + 0xFFFFFFF0 gives
            // 0xF0.
            const uint64_t group = uint32_t(anim_at + u32(b, slot));
            if (group + 8 > b.size()) continue;
            const uint32_t node = u32(b, group), count = u32(b, group + 4);
            for (uint32_t k = 0; k < count; ++k) {
                const uint64_t cslot = group + 8 + 4ull * k;
                if (cslot >= b.size()) break;
                const uint64_t at = group + u32(b, cslot);
                Channel c;
                c.component = i32(b, at);
                c.curve = i32(b, at + 4);
                c.stride = stride_of(c.curve);
                const uint64_t keys = u32(b, at + 8);
                const uint64_t floats = keys * uint64_t(c.stride);
                // Tested before the resize, so a damaged key count cannot ask for more memory than
                // the file could fill.
                if (node >= n || at + 12 + 4 * floats > b.size()) continue;
                c.node = int32_t(node);
                c.keys.resize(floats);
                if (floats) std::memcpy(c.keys.data(), b.data() + at + 12, 4 * floats);
                channels.push_back(std::move(c));
            }
        }
    }
    return true;
}

float Act::eval(const Channel& c, float t) const {
    const size_t stride = size_t(c.stride);
    const size_t count = stride ? c.keys.size() / stride : 0;
    if (count == 0) return 0;
    auto key = [&](size_t j) { return &c.keys[j * stride]; };
    if (count == 1 || t <= key(0)[0]) return key(0)[1];
    if (t >= key(count - 1)[0]) return key(count - 1)[1];
    // Looks for the first key later than t. With keys at 0, 10, 10, 20 and t = 10 the span runs
    // from the second 10 to 20, so h stays above 0 even with duplicate times.
    size_t i = 1;
    while (i < count - 1 && !(key(i)[0] > t)) ++i;
    const float* k0 = key(i - 1);
    const float* k1 = key(i);
    const float h = k1[0] - k0[0], x = t - k0[0];
    const float y0 = k0[1], y1 = k1[1];
    switch (c.curve) {
        case 0: return y0;
        case 1: return y0 + x * (y1 - y0) / h;
        case 2: return hermite(x, h, y0, y1, -k0[2], k1[2]);
        // The inner control values sit a third of the span from the ends. With h = 6, y0 = 10 and
        // k0[2] = 1 the first is 10 - 2 = 8, so the curve leaves the key falling.
        case 3: return bezier(x / h, y0, y0 - h * k0[2] / 3, y1 + h * k1[2] / 3, y1);
        case 4: return hermite(x, h, y0, y1, k0[2], k1[2]);
        case 5:
        case 7: return hermite(x, h, y0, y1, k0[3], k1[2]);
        case 6: return bezier(x / h, y0, y0 + h * k0[3] / 3, y1 + h * k1[2] / 3, y1);
        default: return 0;
    }
}

void Act::pose(float t, std::vector<Mat4>& out) const {
    std::vector<Node> posed = nodes;
    // Components without a channel keep their rest value, and of two channels on one component the
    // later wins. Component 4 lands in rotate[1].
    for (const Channel& c : channels) {
        if (c.component < 0 || c.component > 8 || c.node < 0 || size_t(c.node) >= posed.size()) continue;
        Node& n = posed[size_t(c.node)];
        float* field = c.component < 3 ? n.translate : c.component < 6 ? n.rotate : n.scale;
        field[c.component % 3] = eval(c, t);
    }
    out.resize(posed.size());
    for (size_t i = 0; i < posed.size(); ++i) {
        const Mat4 local = local_of(posed[i]);
        out[i] = posed[i].parent >= 0 ? mat_mul(out[size_t(posed[i].parent)], local) : local;
    }
    if (!bone_map.empty()) {
        // The map may repeat or reorder nodes, so writing straight into out could overwrite a
        // matrix that is still to be read.
        std::vector<Mat4> mapped;
        mapped.reserve(bone_map.size());
        for (int32_t k : bone_map) mapped.push_back(out[size_t(k)]);
        out = std::move(mapped);
    }
}

}  // namespace vl
