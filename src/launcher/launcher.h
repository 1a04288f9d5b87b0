// The launcher: the program's first screen, where the player picks Offline or Online, the server and the
// card number, looks at the card's passport (what its file or the server knows, with a picture of its car),
// manages the saved cards and presses Start. One object per process (launcher()); the shell opens it once
// the window exists, hands it every window event, the controller's state and the clock, draws it every
// picture, and when `started` is set saves the choice, applies it and starts the menus.
//
// Everything here runs on the main thread, except the server check record, which the check threads fill
// under its mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/pad_raw.h"
#include "flow/card/card.h"
#include "flow/card/card_identity.h"
#include "gpu/texture.h"
#include "overlay/overlay.h"
#include "overlay/text_field.h"
#include "platform/window.h"
#include "service/saved_cards.h"
#include "service/server_check.h"

namespace vl {

class MenuCarView;

class Launcher {
public:
    // The launcher's controls; the saved-cards page adds 14..22.
    using Item = int32_t;
    enum : Item {
        kOffline = 0, kOnline = 1, kServerField = 2, kCheckAgain = 3, kCardField = 4, kDice = 5, kUndo = 6,
        kStart = 7, kQuit = 8, kKeepIt = 9, kNewNumber = 10, kCards = 11, kUpdateAction = 12, kWhatsNew = 13,
        kCardList = 14, kNewCard = 15, kAddField = 16, kAdd = 17, kUseCard = 18, kRename = 19, kCopy = 20,
        kRemove = 21, kClose = 22,
    };
    using Check = ServerCheck;
    using Result = ServerCheckResult;

    // What one save of a card number holds, as the passport shows it. Replaced whole, never changed in place.
    struct Passport {
        enum State : int32_t {
            looking_up = 0, new_card = 1, known = 2, unreadable = 3, built_in = 4, not_connected = 5,
            bad_number = 6, no_lookup = 7,
        };
        int32_t state = looking_up;
        std::string code, error, driver, title, car_name, status, last_played, place;
        int32_t level = -1, plays = -1, story_cleared = -1, vs_stars = -1, crowns = -1;
        int32_t cars = 0, tickets = -1;
        bool story_complete = false, banned = false, has_car = false;
        FlowCar car;

        void set_car(const FlowCar& car);
        // The model id, the twelve look numbers and the plate: a new picture only when it changes.
        std::string car_key() const;
    };

    // A control of the last picture, for mouse clicks.
    struct Hit {
        Item item = -1;
        float x = 0, y = 0, w = 0, h = 0;
        int32_t index = -1;  // the saved-cards page's row position; -1 for every other control
    };

    Launcher();
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // State and actions.
    void open(const AppConfig& config, const std::string& config_path, const std::string& card_file);
    void close();
    std::vector<std::vector<Item>> rows() const;
    void focus(Item item);
    void move(int dy, int dx);
    void activate(Item item);
    void undo();
    void set_card(const std::string& code, const std::string& chip);
    void start();
    void changed(bool server);
    TextField* field();
    void field_edited(TextField* field, const std::string& before);
    void escape();
    bool save(std::string* report);

    // Passport.
    void read_offline();
    std::string offline_file() const;
    void offscreen();
    void cards_note(const std::string& code);
    bool update_shown() const;
    bool update_self() const;

    // Input and the per-picture step.
    void event(const window::Event& e, float x, float y);
    void pad(const PadRaw& raw, double now);
    void tick(double now);

    // Drawing.
    void draw(Overlay& overlay, double now);
    void draw_passport(Overlay& overlay, float x, float y, float w, float h, double now);
    void draw_dialog(Overlay& overlay);
    void draw_update(Overlay& overlay);

    // The saved-cards page.
    void cards_open();
    void cards_close();
    void cards_event(const window::Event& e, Item item, int index);
    void cards_pad(int flags);
    void cards_move(int dy, int dx);
    void cards_focus(Item item);
    void cards_activate(Item item);
    void cards_use(size_t index);
    void cards_new();
    void cards_add();
    void cards_rename_done(bool save);
    // Writes the card list; false when it could not, which the notice and the log then say.
    bool cards_save();
    void cards_remember_start();
    std::string card_name(const SavedCard& card, size_t index) const;
    void draw_cards(Overlay& overlay, double now);

    bool shown = false;
    bool started = false;
    bool quit = false;
    std::string config_path;
    std::string card_file_setting;  // [game] card: empty (the number's own file), "none" or a path
    LaunchChoice saved;
    LaunchChoice choice;
    bool insecure = true;
    int32_t mode = 0;  // 0 offline, 1 online
    Item focused = kOffline;
    std::string server_text;
    std::string card_text;
    std::string chip_text;
    TextField card_field;
    TextField server_field;
    TextField add_field;
    TextField rename_field;
    bool dragging = false;
    std::string focus_card, focus_chip;
    std::string previous_card, previous_chip;
    bool dialog = false;
    Item dialog_choice = kKeepIt;
    double quit_until = 0;
    std::shared_ptr<const Passport> offline_passport;
    std::shared_ptr<const Passport> online_passport;
    int32_t passport_changes = -1;
    std::shared_ptr<Check> check;
    uint32_t check_number = 0;
    double next_check = 0;
    double clock = 0;
    bool warned = false;
    std::string notice;
    double notice_until = 0;
    std::unique_ptr<MenuCarView> car_view;
    std::string car_key;
    bool car_rendered = false;
    bool car_failed = false;
    GpuTexture car_picture;
    int32_t offscreen_calls = 0;
    CardList cards;
    bool cards_loaded = false;
    bool cards_shown = false;
    size_t cards_selected = 0;
    size_t cards_first = 0;
    Item cards_focus_item = kCardList;  // the page's focus (`cards_focus` is the operation that sets it)
    bool cards_renaming = false;
    std::string rename_text;
    std::string add_text;
    std::string remove_pending;
    std::vector<Hit> hits;
    float mouse_x = -1, mouse_y = -1;
    int32_t pad_held = 0;
    double pad_repeat_at = 0;

private:
    void new_card_number();
    void update_action(Item item);
    void say(const std::string& text, double seconds);
    void hold_for_undo();
    void start_check(double now);
};

// The process-wide launcher.
Launcher& launcher();

// The address the launcher proposes when the configuration names no server (empty in a development build).
std::string launcher_default_server();

// The system clipboard (the window layer's), installed into the text fields unless VL_QUIET_WINDOW is set.
std::string sys_clipboard_get();
void sys_clipboard_set(const std::string& text);

// The heartbeat's state: "launcher", "race", "menu" or "idle", and whether a card is in.
void heartbeat_state(const std::string& name, bool card);

}  // namespace vl
