/*
 * Builds the path of a car file, preferring data_jp/car over data/car; the first existence answer
 * for each candidate is kept under a mutex, so a file added later in the run goes unnoticed.
 */
#include "models/car_path.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "data/folders.h"

namespace vl {

std::string car_path(const std::string& relative) {
    static std::mutex m;
    static std::unordered_map<std::string, bool> seen;
    const std::string root = game_root();
    std::string candidate = root + "/data_jp/car/" + relative;
    bool there;
    {
        std::lock_guard<std::mutex> lock(m);
        auto it = seen.find(candidate);
        if (it == seen.end()) {
            std::error_code ec;
            it = seen.emplace(candidate, std::filesystem::exists(candidate, ec)).first;
        }
        there = it->second;
    }
    // The fallback path is returned without a check that it exists.
    return there ? candidate : root + "/data/car/" + relative;
}

}  // namespace vl
