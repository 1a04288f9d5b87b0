/*
 * Finds two numbers in a model's car data text and remembers them together, so asking for one
 * spares the load for the other. Both public functions go through sheet_ids, which looks in a
 * mutex-guarded map and calls read_sheet_ids on a miss. A number that isn't found stays -1 and is
 * cached like any other result.
 */
#include "flow/card/car_sheet_ids.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <vector>

#include "data/car_path.h"
#include "data/files.h"

namespace vl {

namespace {

struct SheetIds {
    int visual_model = -1;
    int maker = -1;
};

SheetIds read_sheet_ids(const std::string& model) {
    const std::vector<uint8_t> bytes = load(car_sheet_path(model));
    const std::string text(bytes.begin(), bytes.end());
    SheetIds ids;
    static const std::regex kVisual(R"(VisualModelID\s*=\s*(\d+))");
    std::smatch match;
    if (std::regex_search(text, match, kVisual)) {
        try {
            ids.visual_model = std::stoi(match[1].str());
        } catch (...) {
            ids.visual_model = -1;  // a number beyond int names no model
        }
    }
    const size_t key = text.find("MakerID");
    // A missing key passes npos on, so maker stays -1 instead of being parsed from an unrelated
    // place.
    const size_t eq = key == std::string::npos ? key : text.find('=', key);
    if (eq != std::string::npos) {
        // As the C library reads an int: leading blanks skipped, no digits give 0; out of range is clamped.
        const long v = std::strtol(text.c_str() + eq + 1, nullptr, 10);
        ids.maker = int(std::clamp<long>(v, INT_MIN, INT_MAX));
    }
    return ids;
}

SheetIds sheet_ids(const std::string& model) {
    static std::mutex mutex;
    static std::map<std::string, SheetIds> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = cache.find(model);
        if (it != cache.end()) return it->second;
    }
    // Read without the lock, so other models' lookups don't wait for the file; if two threads miss
    // together, emplace keeps the first result.
    const SheetIds ids = read_sheet_ids(model);
    std::lock_guard<std::mutex> lock(mutex);
    return cache.emplace(model, ids).first->second;
}

}  // namespace

int car_visual_model_id(const std::string& model) { return sheet_ids(model).visual_model; }

int car_maker(const std::string& model) { return sheet_ids(model).maker; }

}  // namespace vl
