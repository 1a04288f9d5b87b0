#include "data/car_path.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "data/folders.h"

namespace vl {

namespace {

// Car names reach these paths from card files, the server and the command line: a leading "/" or a ".."
// component would lead out of the car tree, so such components are made harmless ("/" dropped, ".." read
// as "__"), which names a file that is not there.
std::string inside_tree(const std::string& relative) {
    if (relative.find("..") == std::string::npos && (relative.empty() || relative[0] != '/')) return relative;
    std::string out;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (!part.empty()) {
            if (!out.empty()) out += '/';
            out += part == ".." ? "__" : part;
        }
        start = end + 1;
    }
    if (!relative.empty() && relative.back() == '/') out += '/';
    return out;
}

}  // namespace

std::string car_path(const std::string& relative_in) {
    static std::mutex m;
    static std::unordered_map<std::string, bool> seen;
    const std::string relative = inside_tree(relative_in);
    const std::string root = game_root();
    std::string candidate = root + "/data_jp/car/" + relative;
    bool there;
    {
        std::lock_guard<std::mutex> lock(m);
        auto it = seen.find(candidate);
        if (it == seen.end()) {
            std::error_code ec;
            const std::filesystem::file_type t = std::filesystem::status(candidate, ec).type();
            it = seen.emplace(candidate, t != std::filesystem::file_type::none &&
                                             t != std::filesystem::file_type::not_found).first;
        }
        there = it->second;
    }
    return there ? candidate : root + "/data/car/" + relative;
}

bool car_name_ok(const std::string& car) {
    return car.find('/') == std::string::npos && car.find('\\') == std::string::npos &&
           car.find("..") == std::string::npos && car.find('\0') == std::string::npos;
}

std::string car_sheet_path(const std::string& model) {
    if (!car_name_ok(model)) return {};
    return car_path(std::string(kCarSheetFolder) + "/" + model + kCarSheetSuffix);
}

}  // namespace vl
