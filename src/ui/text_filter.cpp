/*
 * Holds the process-wide choice of text filter, converts it to and from its setting names, and
 * derives the drawing mode from it.
 */
#include "ui/text_filter.h"

namespace vl {

namespace {
UiTextFilter g_filter = kUiTextPixels;
}

UiTextFilter ui_text_filter() { return g_filter; }

void set_ui_text_filter(UiTextFilter filter) { g_filter = filter; }

bool parse_ui_text_filter(const std::string& text, UiTextFilter& out) {
    if (text == "pixel" || text == "pixels" || text == "sharp") {
        out = kUiTextPixels;
        return true;
    }
    if (text == "smooth") {
        out = kUiTextSmooth;
        return true;
    }
    return false;
}

const char* ui_text_filter_name(UiTextFilter filter) { return filter == kUiTextSmooth ? "smooth" : "pixels"; }

// With the default filter, a scale of 1.4 gives 2; 1.0005 counts as unenlarged and gives 0.
float ui_text_crisp_mode(float scale) {
    if (scale <= 1.001f) return 0;
    return g_filter == kUiTextSmooth ? 1.0f : 2.0f;
}

}  // namespace vl
