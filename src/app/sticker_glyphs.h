// Gives the models the interface's bitmap fonts for the text of a car's rear-window sticker.
#pragma once

namespace vl {

void install_sticker_glyphs();

}  // namespace vl
