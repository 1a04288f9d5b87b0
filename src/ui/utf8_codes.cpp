#include "ui/utf8_codes.h"

namespace vl {

std::vector<uint32_t> utf8_codes(const std::string& text) {
    std::vector<uint32_t> codes;
    codes.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            codes.push_back(b);
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t cp = 0;
        if ((b & 0xE0) == 0xC0) extra = 1, cp = b & 0x1F;
        else if ((b & 0xF0) == 0xE0) extra = 2, cp = b & 0x0F;
        else if ((b & 0xF8) == 0xF0) extra = 3, cp = b & 0x07;
        if (extra == 0 || i + extra >= n) {
            ++i;  // a stray continuation byte, 0xF8 and above, or a sequence cut off by the end
            continue;
        }
        // Following bytes are taken as they are: the game's texts are trusted to be well formed.
        for (size_t k = 1; k <= extra; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        codes.push_back(cp);
        i += extra + 1;
    }
    return codes;
}

void utf8_append(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace vl
