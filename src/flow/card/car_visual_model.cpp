/*
 * Searches a model's car data text for its visual model number and keeps the answer, -1 included,
 * in a mutex-guarded map so that later calls skip the file.
 */
#include "flow/card/car_visual_model.h"

#include <map>
#include <mutex>
#include <regex>

#include "data/car_path.h"
#include "data/files.h"

namespace vl {

int car_visual_model_id(const std::string& model) {
    static std::mutex mutex;
    static std::map<std::string, int> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = cache.find(model);
        if (it != cache.end()) return it->second;
    }
    const std::vector<uint8_t> bytes = load(car_sheet_path(model));
    const std::string text(bytes.begin(), bytes.end());
    static const std::regex kVisual(R"(VisualModelID\s*=\s*(\d+))");
    std::smatch match;
    int id = -1;
    if (std::regex_search(text, match, kVisual)) {
        try {
            id = std::stoi(match[1].str());
        } catch (...) {
            id = -1;  // a number beyond int names no model
        }
    }
    // The lock was dropped during the read, so another thread may have stored this model
    // meanwhile; emplace then keeps and returns that entry.
    std::lock_guard<std::mutex> lock(mutex);
    return cache.emplace(model, id).first->second;
}

}  // namespace vl
