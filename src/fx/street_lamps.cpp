#include "fx/street_lamps.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "data/files.h"
#include "data/folders.h"

namespace fs = std::filesystem;

namespace vl {

void StreetLampHalos::load(const std::string& stage) {
    lamps.clear();
    night = false;
    std::string key;
    if (const size_t n = stage.find("_NGT"); n != std::string::npos) {
        night = true;
        key = stage.substr(0, n + 4);
    } else if (const size_t d = stage.find("_DAY"); d != std::string::npos) {
        key = stage.substr(0, d + 4);
    } else {
        return;
    }
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(game_root() + "/data/course/street_lamp/" + key, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".bin") files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        const std::vector<uint8_t> bytes = vl::load(f);
        for (size_t at = 0; at + 28 <= bytes.size(); at += 28) {
            float v[6];
            std::memcpy(v, &bytes[at], sizeof v);
            Lamp l{v[0], v[1], v[2], v[3], v[4], v[5], 0};
            std::memcpy(&l.flags, &bytes[at + 24], 4);
            if ((l.x == 0 && l.y == 0 && l.z == 0) || (l.flags & 3) == 0) continue;
            lamps.push_back(l);
        }
    }
}

void StreetLampHalos::init_pipeline(gfx::PixelFormat, int) {}

}  // namespace vl
