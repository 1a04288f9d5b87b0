#include "ui/lang_packs.h"

#include <cstdlib>
#include <string_view>

namespace vl {

namespace {
std::string g_setting;
bool g_cjk_all = false;
}  // namespace

void set_lang_packs(const std::string& setting) { g_setting = setting; }

std::string lang_packs_setting() { return g_setting; }

void set_lang_cjk_ttf_all(bool on) {
    if (!std::getenv("VL_CJK_FONT")) g_cjk_all = on;
}

bool lang_cjk_ttf_all() {
    if (const char* env = std::getenv("VL_CJK_FONT")) return std::string_view(env) == "ttf";
    return g_cjk_all;
}

}  // namespace vl
