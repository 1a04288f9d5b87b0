// Connects the UI's text and sound to the layers above it: language packs follow the UI language, movie
// scripts reach the sound service, and the Chinese glyph fallback gets the CJK TrueType glyphs.
#pragma once

namespace vl {

void install_ui_text_hooks();

}  // namespace vl
