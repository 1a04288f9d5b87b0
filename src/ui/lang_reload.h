// Rescanning the installed language packs after one was added: the scan is made again and the packs of the
// setting are laid over the game data again, even an unchanged list (so a replaced pack is used from its new
// folder).
#pragma once

namespace vl {

void reload_lang_packs();

}  // namespace vl
