// The card passports: what the offline card file and the server's record say about the card number, and
// the car picture rendered once per look.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "data/car_path.h"
#include "base/switches.h"
#include "config/render_res.h"
#include "data/files.h"
#include "data/lang.h"
#include "flow/card/card_files.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow_race.h"
#include "flow/server/server_cars.h"
#include "gpu/resolution.h"
#include "flow/card/card_identity.h"
#include "launcher/launcher.h"
#include "launcher/launcher_kit.h"
#include "models/menu_car_view.h"
#include "service/release_check.h"
#include "service/updater.h"
#include "ui/utf8_codes.h"

namespace vl {

using namespace launcher_kit;

namespace {

constexpr const char* kPassportMotion = "data_jp/flash/MOTION/DressUpRotationHeight04.MED";

// The first `CarDataNameUS_2 = ... "name"` of the car's sheet, else the model id.
std::string car_display_name(const std::string& model) {
    const std::vector<uint8_t> bytes = load(car_sheet_path(model));
    const std::string text(bytes.begin(), bytes.end());
    const std::string key = "CarDataNameUS_2";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t i = at + key.size();
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size() || text[i] != '=') continue;
        const size_t open = text.find('"', i + 1);
        if (open == std::string::npos) continue;
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) continue;
        return text.substr(open + 1, close - open - 1);
    }
    return model;
}

// Full-width forms and the ideographic space as their ASCII counterparts.
std::string half_width(const std::string& text) {
    std::string out;
    for (uint32_t c : utf8_codes(text)) {
        if (c == 0x3000) c = ' ';
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        utf8_append(out, c);
    }
    return out;
}

// The car with the most plays, the first of equals.
const FlowCar* most_played(const FlowCard& card) {
    const FlowCar* best = nullptr;
    for (const FlowCar& car : card.cars)
        if (!best || car.play_count > best->play_count) best = &car;
    return best;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Call it after the passport's own driver is set: a car with a driver name replaces it, one
// without leaves it alone. Line breaks become blanks in the passport's title only, while the
// copied car keeps them. With no player_car, the display name and status are left untouched.
void Launcher::Passport::set_car(const FlowCar& c) {
    has_car = !c.player_car.empty();
    car = c;
    title = c.title;
    std::replace(title.begin(), title.end(), '\n', ' ');
    if (!c.driver.empty()) driver = c.driver;
    level = c.level;
    if (has_car) {
        car_name = car_display_name(c.player_car);
        status = half_width(car_status_text(c));
    }
    story_cleared = c.story.st_clear_count;
    story_complete = c.story.st_completed_100_episodes;
    vs_stars = c.vs.star_count;
}

// Two looks with the same key share one picture, so anything that should cause a new rendering has
// to be part of it. Empty means there is no car to draw.
std::string Launcher::Passport::car_key() const {
    if (!has_car || car.player_car.empty()) return {};
    // Twelve numbers of at most 11 characters, each with its bar, take 144 characters, so 160
    // leaves room for the end mark.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d", car.color, car.custom_color,
                  car.wheel, car.wheel_color, car.aero, car.bonnet, car.wing, car.mirror, car.neon, car.trunk,
                  car.tune_power, car.tune_handling);
    return car.player_car + numbers + car.plate;
}

// A configured path wins over the card number. An empty result has two causes, the setting "none"
// or an invalid number with no setting, and read_offline() tells them apart by testing the number
// first.
std::string Launcher::offline_file() const {
    if (card_file_setting == "none") return {};
    if (!card_file_setting.empty()) return card_file_setting;
    return valid_access_code(card_text) ? card_file_in_play(card_text) : std::string();
}

// Fills a fresh passport and puts it in place only at the end, so a holder of the previous one
// keeps it unchanged.
void Launcher::read_offline() {
    auto p = std::make_shared<Passport>();
    p->code = card_text;
    const std::string file = offline_file();
    if (card_file_setting.empty() && !valid_access_code(card_text)) {
        p->state = Passport::bad_number;
    } else if (!file.empty()) {
        p->place = home_short(file);
        FlowCard card;
        bool opened = false;
        std::string error;
        // `opened` separates two kinds of failure: a file that opened but did not load is
        // unreadable and keeps its error text, one that did not open counts as a new card.
        if (card_load(file, card, &opened, &error)) {
            p->state = Passport::known;
            p->driver = card.driver;
            p->plays = card.play_count;
            p->cars = static_cast<int32_t>(card.cars.size());
            p->tickets = card.tickets;
            if (const FlowCar* best = most_played(card)) {
                FlowCar copy = *best;
                // The car takes the card's driver when it names none, so that the copy kept in the
                // passport carries a name too.
                if (copy.driver.empty()) copy.driver = card.driver;
                p->set_car(copy);
            }
            struct stat st;
            // The time shown as last played is the file's modification time; if stat() fails the
            // field stays empty.
            if (::stat(file.c_str(), &st) == 0) p->last_played = local_time_text(static_cast<int64_t>(st.st_mtime));
        } else if (opened) {
            p->state = Passport::unreadable;
            p->error = error;
        } else {
            p->state = Passport::new_card;
        }
    } else {
        // A default-constructed card supplies these values, so changing FlowCard's defaults
        // changes this passport. Its first car is taken, not the most played one.
        const FlowCard card;
        p->state = Passport::built_in;
        p->driver = card.driver;
        p->cars = static_cast<int32_t>(card.cars.size());
        p->tickets = card.tickets;
        p->plays = card.play_count;
        if (!card.cars.empty()) p->set_car(card.cars.front());
        p->place = tr("Built-in test card ([game] card = none): nothing is saved");
    }
    // The new passport must be in place before cards_note(), which reads it from the member.
    offline_passport = p;
    cards_note(card_text);
}

// Runs in two halves: it rebuilds the online passport when the background check has reported a
// change, then keeps the car picture in step with the passport of the current mode.
void Launcher::offscreen() {
    if (!shown) return;
    ++offscreen_calls;
    Result result;
    uint32_t changes = 0;
    {
        // The result is copied under the mutex and used afterwards without it, so building the
        // passport and loading the car do not hold up the background check.
        std::lock_guard<std::mutex> lock(check->mutex);
        result = check->result;
        changes = check->changes;
    }
    // The second test builds the first passport even if the counter happens to equal the stored
    // value.
    if (static_cast<int32_t>(changes) != passport_changes || !online_passport) {
        passport_changes = static_cast<int32_t>(changes);
        auto p = std::make_shared<Passport>();
        p->code = card_text;
        p->place = normalize_server(server_text);
        // The order matters: a bad number hides whatever the server said, and a failure is tested
        // before "not answered", which would otherwise show it as still looking up. `known` is
        // trusted as 1 or 0 only after an answer with a lookup.
        if (!valid_access_code(card_text))
            p->state = Passport::bad_number;
        else if (result.state == Result::kFailed)
            p->state = Passport::not_connected;
        else if (result.state != Result::kAnswered || result.known == -2)
            p->state = Passport::looking_up;
        else if (!result.looked_up)
            p->state = Passport::no_lookup;
        else if (result.known == 1)
            p->state = Passport::known;
        else if (result.known == 0)
            p->state = Passport::new_card;
        if (p->state == Passport::known) {
            p->driver = result.driver;
            p->cars = result.cars;
            p->tickets = result.tickets;
            p->banned = result.banned;
            p->plays = result.plays;
            p->crowns = result.crowns;
            if (result.last_played > 0) p->last_played = local_time_text(static_cast<int64_t>(result.last_played));
            if (result.has_car) {
                FlowCar car;
                car.player_car = net_player_car(result.model, result.visual_model);
                car.color = result.default_color;
                // Custom colour, aero and bonnet are bounded before they reach the car's
                // configuration: an aero of 15 becomes 11, a bonnet of -1 becomes 0.
                car.custom_color = clamp(result.custom_color, 0, 40);
                car.aero = clamp(result.aero, 0, 11);
                car.bonnet = clamp(result.bonnet, 0, 8);
                car.wing = result.wing;
                car.mirror = result.mirror;
                car.neon = result.neon;
                car.wheel = result.wheel;
                car.wheel_color = result.wheel_color;
                car.trunk = result.trunk;
                car.plate_frame = result.plate_frame;
                car.plate_frame_color = result.plate_frame_color;
                car.aura = result.aura;
                // Without a positive number the plate keeps FlowCar's default, and likewise the
                // title when the server sends none.
                if (result.plate_number > 0) car.plate = plate_with_number("", result.plate_number);
                if (!result.title.empty()) car.title = result.title;
                car.level = result.level;
                car.driver = result.car_driver;
                car.tune_power = result.tune_power;
                car.tune_handling = result.tune_handling;
                car.play_count = result.car_plays;
                car.story.st_clear_count = result.story_cleared;
                car.story.st_completed_100_episodes = result.story_complete;
                car.vs.star_count = result.vs_stars;
                // Comes after the fields above are complete, because set_car() copies the car and
                // derives the title, name and status from it.
                p->set_car(car);
            }
        }
        online_passport = p;
        cards_note(card_text);
    }

    const std::shared_ptr<const Passport>& shown_passport = mode == 1 ? online_passport : offline_passport;
    const std::string key = shown_passport ? shown_passport->car_key() : std::string();
    // The first two calls while shown never start the picture, since loading below runs within
    // this call and delays it. An empty key leaves the previous picture and its key as they are.
    if (key.empty() || offscreen_calls <= 2) return;
    if (key != car_key) {
        // Stored before loading, so a car that fails is not tried again on each call, only once
        // the key has changed to another look.
        car_key = key;
        car_rendered = car_failed = false;
        // The view and the picture taken from its output texture are dropped together, so no
        // picture of the old look remains while the new one loads.
        car_view.reset();
        car_picture = GpuTexture{};
        if (switch_starts_with("VL_MENU_CAR", '0')) {
            car_failed = true;
            return;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const RenderRes& res = render_res();
        double m = res.height;
        const double w = res.width, h = res.height;
        // For other aspects the height is replaced by that of the largest 1360x768 area that fits.
        // At 1920x1440, if that is not a stage aspect, the scale is min(1.875, 1.41) = 1.41 and
        // the picture about 1920x1084.
        if (w > 0 && h > 0 && !is_stage_aspect(w, h)) m = std::min(h / 768, w / 1360) * 768;
        // The scale stops at 1.5: a stage-shaped picture 2160 high would give 2.81 but is rendered
        // at 2040x1152.
        const double s = std::min(m / 768, 1.5);
        const int pw = std::max(1, static_cast<int>(s * 1360)), ph = std::max(1, static_cast<int>(s * 768));
        auto view = std::make_unique<MenuCarView>();
        const FlowCar& car = shown_passport->car;
        // The steps depend on each other and stop at the first failure. The view becomes car_view
        // only when all have succeeded; otherwise it is destroyed at the end of this block.
        const bool ok = view->init(pw, ph, 0) && view->add_car(menu_car_config(car), car.tune_power, car.tune_handling) &&
                        view->set_motion(kPassportMotion, false);
        if (ok) {
            // The motion is held at one frame, which is why a single rendering is enough.
            view->frame = 25;
            view->state = MenuCarView::kStopped;
            car_view = std::move(view);
        } else {
            car_failed = true;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "launcher: car picture %s: %s (%.0f ms)\n", car.player_car.c_str(),
                     ok ? "loaded" : "not loaded", ms);
    }
    // Runs once per loaded view; later calls reuse car_picture. The size is copied separately from
    // the view's output.
    if (car_view && !car_rendered) {
        car_view->render();
        car_rendered = true;
        car_picture = car_view->output_texture;
        car_picture.width = car_view->output.width;
        car_picture.height = car_view->output.height;
    }
}

// Brings the saved-cards entry up to date from the two passports. Both are checked against the
// code, as one may still describe a number entered earlier.
void Launcher::cards_note(const std::string& code) {
    if (code != card_text || !valid_access_code(code)) return;
    SavedCard* entry = cards.find(code);
    if (!entry) return;
    // With a configured card file the offline passport describes that file and not this number, so
    // it is not noted. Unreadable files leave the remembered values alone.
    if (card_file_setting.empty() && offline_passport && offline_passport->code == code) {
        if (offline_passport->state == Passport::new_card) {
            entry->offline.driver.clear();
            // Offline, a new card is stored as -1 cars, while the online side below stores 0; code
            // reading the entry has to expect both.
            entry->offline.cars = -1;
        } else if (offline_passport->state == Passport::known) {
            entry->offline.driver = offline_passport->driver;
            entry->offline.cars = offline_passport->cars;
        }
    }
    // Only a definite answer is noted, so a failed or running lookup does not wipe what was known
    // before.
    if (online_passport && online_passport->code == code &&
        (online_passport->state == Passport::new_card || online_passport->state == Passport::known)) {
        const bool known = online_passport->state == Passport::known;
        entry->online.server = normalize_server(server_text);
        entry->online.driver = known ? online_passport->driver : std::string();
        entry->online.cars = known ? online_passport->cars : 0;
    }
}

// The same condition as for the release notice that tick() logs: a newer release with a page or a
// file to open.
bool Launcher::update_shown() const {
    const UpdateInfo info = update_info();
    return info.newer && (!info.page_url.empty() || !info.asset_url.empty());
}

// Installing from within needs the file, its manifest and its signature. State 3 is the one tick()
// reports as a failed update, and it turns this off so that the browser download is what remains.
bool Launcher::update_self() const {
    const UpdateInfo info = update_info();
    if (info.asset_url.empty() || info.manifest_url.empty() || info.signature_url.empty()) return false;
    if (updater_status().state == 3) return false;
    return updater_can_install(nullptr);
}

}  // namespace vl
