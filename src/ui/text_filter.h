// How the game's bitmap text is enlarged above the 1360x768 stage: as sharp square dots ("pixels") or
// drawn smooth at the window's size. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

enum UiTextFilter : uint8_t { kUiTextPixels = 0, kUiTextSmooth = 1 };

UiTextFilter ui_text_filter();  // pixels at process start
void set_ui_text_filter(UiTextFilter filter);
// "pixel", "pixels" and "sharp" give pixels, "smooth" gives smooth (exact case); `out` is written only then.
bool parse_ui_text_filter(const std::string& text, UiTextFilter& out);
const char* ui_text_filter_name(UiTextFilter filter);  // "smooth" or "pixels"
// 0 at a scale of at most 1.001 screen pixels a stage unit; above it 1 when smooth, 2 when pixels.
float ui_text_crisp_mode(float scale);

}  // namespace vl
