#include "hud/cutin_text.h"

namespace vl {

std::string cutin_field(const std::string& text, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const size_t a = text.find(open);
    if (a == std::string::npos) return {};
    const size_t from = a + open.size();
    const size_t b = text.find("</" + tag + ">", from);
    if (b == std::string::npos) return {};
    return text.substr(from, b - from);
}

std::vector<std::string> cutin_seeds(const std::string& text, const std::string& list) {
    std::vector<std::string> out;
    const size_t at = text.find("<LIST_TYPE>" + list + "</LIST_TYPE>");
    if (at == std::string::npos) return out;
    const size_t limit = text.find("</DATA>", at);
    for (size_t seed = text.find("<SEED>", at); seed != std::string::npos && (limit == std::string::npos || seed < limit);
         seed = text.find("<SEED>", seed + 1)) {
        const size_t end = text.find("</SEED>", seed);
        if (end == std::string::npos || (limit != std::string::npos && end > limit)) break;
        out.push_back(text.substr(seed, end - seed));
    }
    return out;
}

}  // namespace vl
