// Rescanning the installed language packs after one was added. So far the least the pack import needs:
// the scan is made again and the packs in use are laid over the game data again by their ids (so a
// replaced pack is used from its new folder); choosing packs by language comes with the language support.
#pragma once

namespace vl {

void reload_lang_packs();

}  // namespace vl
