/*
 * Turns the text of a camera file into camera, pose and light values in two steps: the lines first
 * become a map from key to numbers, then each known key is looked up with the count of numbers it
 * needs. View, projection and eye are checked before any matrix, light or frame is written, so a
 * file lacking one of them changes nothing beyond the picture names. Past that check, an optional
 * key that is absent or has the wrong count is skipped, and the value already in place stays.
 */
#include "app/camera_file.h"

#include <sstream>

#include "data/lua_params.h"
#include "gpu/pass_kit.h"

namespace vl {

namespace {

std::string trim_text(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// The values of a key when it has exactly `n` of them (at least `n` with `at_least`).
const std::vector<double>* values_of(const CameraLines& lines, const char* key, size_t n, bool at_least = false) {
    const auto it = lines.find(key);
    if (it == lines.end()) return nullptr;
    const size_t count = it->second.size();
    return (at_least ? count >= n : count == n) ? &it->second : nullptr;
}

// Needs at least 16 numbers, a count the callers settle through values_of. File order is kept, so
// with column-major matrices the 13th to 15th numbers land in m[12] to m[14], the translation.
DMat4 dmat(const std::vector<double>& v) {
    DMat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = v[size_t(i)];
    return m;
}

Mat4 fmat(const std::vector<double>& v) {
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(v[size_t(i)]);
    return m;
}

// Five numbers are refused just as three are, and `out` is written only on success, so the
// caller's earlier value serves as the default.
bool four(const CameraLines& lines, const char* key, float* out) {
    const std::vector<double>* v = values_of(lines, key, 4);
    if (!v) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((*v)[size_t(i)]);
    return true;
}

bool sixteen(const CameraLines& lines, const char* key, Mat4& out) {
    const std::vector<double>* v = values_of(lines, key, 16);
    if (v) out = fmat(*v);
    return v != nullptr;
}

}  // namespace

CameraLines camera_lines(const std::string& text, std::map<std::string, std::string>* texts) {
    CameraLines lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only trailing blanks are cut, so a key has to start in the first column for the lookups
        // to find it.
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        const std::string value = line.substr(eq + 1);
        lines[key] = doubles_in(value);
        // A picture name also gets a map entry with whatever numbers doubles_in finds in it; the
        // usable text is the copy kept here.
        if (texts && (key == "env_png" || key == "proj_png")) (*texts)[key] = trim_text(value);
    }
    return lines;
}

bool apply_camera_text(const std::string& text, CameraValues& out, Lighting& lighting, double& frame,
                       bool frame_given) {
    std::map<std::string, std::string> texts;
    const CameraLines lines = camera_lines(text, &texts);
    if (texts.count("env_png")) out.env_png = texts["env_png"];
    if (texts.count("proj_png")) out.proj_png = texts["proj_png"];

    const std::vector<double>* view = values_of(lines, "view", 16);
    const std::vector<double>* proj = values_of(lines, "proj", 16);
    const std::vector<double>* eye = values_of(lines, "eye", 3, true);
    if (!view || !proj || !eye) return false;
    out.view = dmat(*view);
    out.proj = dmat(*proj);
    out.view_proj = dmul(out.proj, out.view);
    out.view_8 = out.view.m[8];
    out.view_10 = out.view.m[10];
    out.eye = {static_cast<float>((*eye)[0]), static_cast<float>((*eye)[1]), static_cast<float>((*eye)[2])};

    // The optional keys, in the table's order.
    out.car_given = sixteen(lines, "car", out.car) || out.car_given;
    // The read stands left of the || so that it runs even when the mark is already set; the other
    // way round, a second file's matrix would be ignored.
    out.rival_given = sixteen(lines, "rival", out.rival) || out.rival_given;
    out.mirror_given = sixteen(lines, "mirror", out.mirror) || out.mirror_given;
    // The results are dropped on purpose of the marks: fog entries alone do not set light_given,
    // so street lamps can still light the cars.
    four(lines, "fog_near", lighting.fog_near);
    four(lines, "fog_far", lighting.fog_far);
    four(lines, "fog_param", lighting.fog_param);
    struct Light {
        const char* key;
        float* values;
    };
    const Light lights[] = {{"light_dir", lighting.light_dir},   {"light_col", lighting.light_col},
                            {"light_amb", lighting.light_amb},   {"light_dir1", lighting.light_dir1},
                            {"light_col1", lighting.light_col1}, {"light_dir2", lighting.light_dir2},
                            {"light_col2", lighting.light_col2}};
    for (const Light& l : lights) out.light_given = four(lines, l.key, l.values) || out.light_given;
    if (const std::vector<double>* f = values_of(lines, "frame", 1); f && !frame_given) frame = (*f)[0];
    if (const std::vector<double>* d = values_of(lines, "shadow_density", 1)) out.shadow_density = float((*d)[0]);
    out.shadow_given = sixteen(lines, "shadow", out.shadow) || out.shadow_given;
    const std::vector<double>* left = values_of(lines, "light_l", 16);
    const std::vector<double>* right = values_of(lines, "light_r", 16);
    // The lamps count only as a pair; with one matrix given, neither is stored and lamps_given
    // keeps its value.
    if (left && right) {
        out.lamp_left = fmat(*left);
        out.lamp_right = fmat(*right);
        out.lamps_given = true;
    }
    out.read = true;
    return true;
}

}  // namespace vl
