#include "ui/lang_reload.h"

#include <string>
#include <vector>

#include "data/lang.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "ui/lang_packs.h"

namespace vl {

void reload_lang_packs() {
    installed_game_packs(true);
    if (lang_packs_applied()) {
        apply_lang_packs(ui_lang(), true);
        return;
    }
    // Packs laid without the language's choice (tools) are laid again by their ids.
    std::vector<std::string> ids;
    for (const GamePack& p : active_game_packs()) ids.push_back(p.id);
    if (!ids.empty()) use_game_packs(ids);
}

}  // namespace vl
