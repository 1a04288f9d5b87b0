// The settings panel: it edits a copy of the option record and reaches the running game only through the
// hooks it is given. So far the panel's set-up with its hooks and its line editor's entry; the pages, the
// editing and the drawing come with the rest of the overlay subsystem, and until then the panel never
// edits a text.
#pragma once

#include <functional>
#include <string>

#include "config/options.h"
#include "platform/window.h"

namespace vl {

class SettingsPanel {
public:
    struct Hooks {
        std::function<void()> apply;                  // the edited options take effect
        std::function<void()> save;                   // they are written to the configuration file
        std::function<void(int kind)> sound;          // 0 moved, 1 confirm, 2 cancel, 3 at the end
        std::function<void(int device)> open_bindings;  // 0 keys, 2 wheel, else controller
        std::function<std::string()> server_text;
        std::function<std::string()> card_text;
        std::function<void()> open_config_folder;
        std::function<std::string()> link_text;
    };

    // Keeps the live option record and copies the hooks in.
    void setup(AppOptions* options, const Hooks& hooks);
    // The line editor's share of an event (stage position, or -1, -1); true when it took the event.
    bool text_event(const window::Event& e, float x, float y);

    AppOptions* options() const { return options_; }
    const Hooks& hooks() const { return hooks_; }

private:
    AppOptions* options_ = nullptr;
    Hooks hooks_;
};

// The process-wide settings panel, made on first use.
SettingsPanel& settings_panel();
// The panel while its line editor is active, else null.
SettingsPanel* settings_text_editor();

}  // namespace vl
