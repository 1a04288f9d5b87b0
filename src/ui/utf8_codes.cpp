#include "ui/utf8_codes.h"

#include "platform/window.h"

namespace vl {

std::vector<uint32_t> utf8_codes(const std::string& text) {
    // The same decoding as typed text from the window gets.
    std::vector<uint32_t> codes;
    window::utf8_code_points(text.c_str(), [&](uint32_t cp) { codes.push_back(cp); });
    return codes;
}

}  // namespace vl
