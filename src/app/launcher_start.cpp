#include "app/launcher_start.h"

#include <memory>

#include "launcher/launch_choice.h"
#include "service/saved_cards.h"
#include "service/server_check.h"

namespace vl {

void launcher_start_work(const LaunchChoice& choice, const AppConfig& config) {
    const std::string code = valid_access_code(choice.access_code) ? choice.access_code : default_access_code();
    // Loaded once per run, as the launcher does at its first opening.
    static const CardList cards = card_list_load(code, choice.chip_id, nullptr);
    if (cards.path.empty()) return;
    if (!choice.online || choice.server.empty()) return;
    // Kept for the whole run: a check thread that ends late still publishes into a live record.
    static const auto check = std::make_shared<ServerCheck>();
    start_server_check(check, choice.server, code, choice.chip_id, config.flag("network", "insecure", false));
}

}  // namespace vl
