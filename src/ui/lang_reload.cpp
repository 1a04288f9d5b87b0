#include "ui/lang_reload.h"

#include <string>
#include <vector>

#include "data/overlay.h"
#include "data/packs.h"

namespace vl {

void reload_lang_packs() {
    installed_game_packs(true);
    std::vector<std::string> ids;
    for (const GamePack& p : active_game_packs()) ids.push_back(p.id);
    if (!ids.empty()) use_game_packs(ids);
}

}  // namespace vl
