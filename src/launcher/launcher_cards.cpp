// The saved-cards page over the launcher: the card numbers kept on this computer, to use, make, add, name,
// copy and forget; and what a start writes into the list.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "data/lang.h"
#include "base/switches.h"
#include "flow/card/card_identity.h"
#include "launcher/launcher.h"
#include "launcher/launcher_kit.h"
#include "overlay/vector_shapes.h"

namespace vl {

using namespace launcher_kit;
using window::EventType;

namespace {

constexpr size_t kRowsShown = 6;
const Launcher::Item kTop[] = {Launcher::kNewCard, Launcher::kAddField, Launcher::kAdd};
const Launcher::Item kBottom[] = {Launcher::kUseCard, Launcher::kRename, Launcher::kCopy, Launcher::kRemove,
                                  Launcher::kClose};
const Launcher::Item kAll[] = {Launcher::kNewCard, Launcher::kAddField, Launcher::kAdd, Launcher::kCardList,
                               Launcher::kUseCard, Launcher::kRename,  Launcher::kCopy, Launcher::kRemove,
                               Launcher::kClose};

constexpr OverlayColor rgb(float r, float g, float b) { return {r, g, b, 1}; }

std::string trim_blanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

bool inside(float mx, float my, float x, float y, float w, float h) {
    return mx >= x && mx < x + w && my >= y && my < y + h;
}

}  // namespace

std::string Launcher::card_name(const SavedCard& card, size_t index) const {
    return !card.label.empty() ? card.label : tr("Card $1", {std::to_string(index + 1)});
}

void Launcher::hold_for_undo() {
    if (!valid_access_code(card_text)) return;
    previous_card = card_text;
    previous_chip = chip_text;
}

bool Launcher::cards_save() {
    if (cards.save()) return true;
    say(tr("Could not write the card list $1", {cards.path}), 8);
    std::fprintf(stderr, "launcher: cards: could not write %s\n", cards.path.c_str());
    return false;
}

void Launcher::cards_open() {
    if (valid_access_code(card_text) && !cards.find(card_text)) cards.add(card_text, chip_text);
    for (SavedCard& card : cards.cards) card_list_read_offline(card);
    cards_note(card_text);
    cards_selected = 0;
    for (size_t i = 0; i < cards.cards.size(); ++i)
        if (cards.cards[i].code == card_text) cards_selected = i;
    cards_first = cards_selected < 5 ? 0 : cards_selected - 5;
    cards_focus_item = cards.cards.empty() ? kNewCard : kCardList;
    cards_renaming = false;
    add_text.clear();
    remove_pending.clear();
    cards_shown = true;
    dialog = false;
    notice.clear();
    std::fprintf(stderr, "launcher: cards: open (%zu cards, in use %s)\n", cards.cards.size(),
                 log_code(card_text).c_str());
}

void Launcher::cards_close() {
    cards_rename_done(true);
    cards_shown = false;
    focus(kCards);
    std::fprintf(stderr, "launcher: cards: closed\n");
}

void Launcher::cards_use(size_t index) {
    if (index >= cards.cards.size()) return;
    const SavedCard entry = cards.cards[index];
    if (entry.code != card_text) {
        hold_for_undo();
        set_card(entry.code, entry.chip);
    }
    const std::string name = card_name(entry, index);
    say(tr("$1 in use: $2", {name, group_access_code(entry.code)}), 6);
    std::fprintf(stderr, "launcher: cards: use %s (%s)\n", log_code(entry.code).c_str(), name.c_str());
    cards_shown = false;
    focus(kCards);
}

void Launcher::cards_new() {
    const std::string code = random_access_code();
    SavedCard& entry = cards.add(code, "");
    entry.offline.cars = -1;
    const std::string chip = entry.chip;
    cards_selected = cards.cards.size() - 1;
    hold_for_undo();
    set_card(code, chip);
    // A list that could not be written keeps that notice, not one that says all went well.
    if (cards_save())
        say(tr("New card $1 added and in use: a new save. Your other cards stay in the list.", {group_access_code(code)}),
            8);
    remove_pending.clear();
    cards_focus_item = kCardList;
    std::fprintf(stderr, "launcher: cards: new card %s (%zu in the list)\n", log_code(code).c_str(), cards.cards.size());
}

void Launcher::cards_add() {
    const std::string code = add_text;
    if (!valid_access_code(code)) {
        say(tr("A card number has 20 digits ($1 so far)", {std::to_string(code.size())}), 5);
        remove_pending.clear();
        if (cards_focus_item != kAddField) add_field.select_all();
        cards_focus_item = kAddField;
        return;
    }
    for (size_t i = 0; i < cards.cards.size(); ++i)
        if (cards.cards[i].code == code) {
            cards_selected = i;
            say(tr("$1 is already in the list", {group_access_code(code)}), 5);
            add_text.clear();
            remove_pending.clear();
            cards_focus_item = kCardList;
            return;
        }
    card_list_read_offline(cards.add(code, ""));
    cards_selected = cards.cards.size() - 1;
    add_text.clear();
    if (cards_save()) say(tr("Card $1 added: Use makes it the card in use", {group_access_code(code)}), 6);
    remove_pending.clear();
    cards_focus_item = kCardList;
    std::fprintf(stderr, "launcher: cards: added %s (%zu in the list)\n", log_code(code).c_str(), cards.cards.size());
}

void Launcher::cards_rename_done(bool keep) {
    if (!cards_renaming) return;
    cards_renaming = false;
    if (cards_shown) {
        remove_pending.clear();
        cards_focus_item = kCardList;
    }
    if (!keep || cards_selected >= cards.cards.size()) return;
    SavedCard& card = cards.cards[cards_selected];
    const std::string name = trim_blanks(rename_text);
    if (name == card.label) return;
    card.label = name;
    if (cards_save()) say(name.empty() ? tr("Name removed") : tr("Named $1", {name}), 5);
    std::fprintf(stderr, "launcher: cards: %s named \"%s\"\n", log_code(card.code).c_str(), name.c_str());
}

void Launcher::cards_remember_start() {
    if (!valid_access_code(card_text)) return;
    SavedCard& entry = cards.add(card_text, chip_text);
    entry.chip = chip_text;
    entry.last_used = now_seconds_1970();
    if (mode == 0) {
        entry.last_mode = "offline";
    } else {
        std::string server = server_text;
        while (!server.empty() && (server.back() == ' ' || server.back() == '/')) server.pop_back();
        size_t i = 0;
        while (i < server.size() && server[i] == ' ') ++i;
        server.erase(0, i);
        if (!server.empty() && server.find("://") == std::string::npos) server = "https://" + server;
        entry.last_mode = server;
    }
    const std::string last_mode = entry.last_mode;
    cards_note(card_text);
    cards_save();
    std::fprintf(stderr, "launcher: cards: %s remembered (%s; %zu in the list)\n", log_code(card_text).c_str(),
                 last_mode.c_str(), cards.cards.size());
}

void Launcher::cards_focus(Item item) {
    if (item != kRemove) remove_pending.clear();
    if (item == kAddField && cards_focus_item != kAddField) add_field.select_all();
    cards_focus_item = item;
}

void Launcher::cards_move(int dy, int dx) {
    const size_t n = cards.cards.size();
    if (cards_focus_item == kCardList) {
        if (dy < 0) {
            if (cards_selected == 0)
                cards_focus_item = kNewCard;
            else
                --cards_selected;
        } else if (dy > 0) {
            if (cards_selected + 1 >= n)
                cards_focus_item = kUseCard;
            else
                ++cards_selected;
        } else {
            return;
        }
        remove_pending.clear();
        return;
    }
    const bool in_top = std::find(std::begin(kTop), std::end(kTop), cards_focus_item) != std::end(kTop);
    if (dx == 0) {
        if (in_top && dy > 0)
            cards_focus_item = n ? kCardList : kUseCard;
        else if (!in_top && dy < 0)
            cards_focus_item = n ? kCardList : kNewCard;
        else
            return;
        remove_pending.clear();
        return;
    }
    const Item* row = in_top ? kTop : kBottom;
    const int count = in_top ? 3 : 5;
    int pos = 0;
    for (int i = 0; i < count; ++i)
        if (row[i] == cards_focus_item) pos = i;
    int to = std::clamp(pos + dx, 0, count - 1);
    const Item item = row[to];
    if (item != kRemove) remove_pending.clear();
    if (item == kAddField && cards_focus_item != kAddField) add_field.select_all();
    cards_focus_item = item;
}

void Launcher::cards_activate(Item item) {
    const bool selected = cards_selected < cards.cards.size();
    switch (item) {
        case kCardList:
        case kUseCard:
            if (selected) cards_use(cards_selected);
            return;
        case kNewCard: return cards_new();
        case kAddField:
        case kAdd: return cards_add();
        case kRename:
            if (!selected) return;
            if (cards_renaming) return cards_rename_done(true);
            cards_renaming = true;
            rename_text = cards.cards[cards_selected].label;
            rename_field.select_all();
            remove_pending.clear();
            cards_focus_item = kRename;
            return;
        case kCopy: {
            if (!selected) return;
            const std::string code = cards.cards[cards_selected].code;
            text_clipboard_set(code);
            say(tr("Card number $1 copied: keep it somewhere safe to get this save back", {group_access_code(code)}), 6);
            std::fprintf(stderr, "launcher: cards: copied %s to the clipboard%s\n", log_code(code).c_str(),
                         switch_set("VL_QUIET_WINDOW") ? " (quiet window: its own clipboard)" : "");
            return;
        }
        case kRemove: {
            if (!selected) return;
            const std::string code = cards.cards[cards_selected].code;
            if (code == card_text) {
                say(tr("This card is in use: use another card first, then remove this one"), 6);
                std::fprintf(stderr, "launcher: cards: %s is in use: not removed\n", log_code(code).c_str());
                return;
            }
            if (remove_pending != code) {
                remove_pending = code;
                say(tr("Remove again to forget $1 here. Its save stays (server and file): add the number to get it back.",
                       {group_access_code(code)}),
                    8);
                return;
            }
            cards.remove(code);
            remove_pending.clear();
            if (cards_selected > 0 && cards_selected >= cards.cards.size()) --cards_selected;
            if (cards_save()) say(tr("Forgot $1 on this computer: nothing was deleted", {group_access_code(code)}), 6);
            std::fprintf(stderr, "launcher: cards: removed %s from the list (%zu left; the save stays)\n",
                         log_code(code).c_str(), cards.cards.size());
            if (cards.cards.empty()) cards_focus_item = kNewCard;
            return;
        }
        case kClose: return cards_close();
        default: return;
    }
}

void Launcher::cards_event(const window::Event& e, Item item, int index) {
    if (e.type == EventType::key_down) {
        const int k = e.key_code;
        const bool repeat = e.key_repeat;
        if (cards_renaming) {
            if (k == key::kEscape && !repeat) cards_rename_done(false);
            if ((k == key::kEnter || k == key::kKpEnter) && !repeat) cards_rename_done(true);
            return;
        }
        const bool cmd = e.modifiers & (kModCtrl | kModSuper);
        if (cmd && k != kKeyC && k != key::kTab) return;
        if (cmd && k == kKeyC) {
            if (cards_focus_item == kCardList) cards_activate(kCopy);
            return;
        }
        if (k == key::kSpace || k == key::kEnter || k == key::kKpEnter) {
            if (!repeat) cards_activate(cards_focus_item);
        } else if (k == key::kEscape) {
            if (!repeat) cards_close();
        } else if (k == key::kTab) {
            const int n = 9;
            int p = 0;
            for (int i = 0; i < n; ++i)
                if (kAll[i] == cards_focus_item) p = i;
            const int step = (e.modifiers & kModShift) ? n - 1 : 1;
            Item next = kAll[(p + step) % n];
            if (next == kCardList && cards.cards.empty()) next = kAll[(p + 2 * step) % n];
            cards_focus(next);
        } else if ((k == key::kBackspace || k == key::kDelete) && cards_focus_item == kCardList) {
            cards_activate(kRemove);
        } else if (k == kKeyF2 && cards_focus_item == kCardList) {
            cards_activate(kRename);
        } else if (k == key::kRight) {
            cards_move(0, 1);
        } else if (k == key::kLeft) {
            cards_move(0, -1);
        } else if (k == key::kDown) {
            cards_move(1, 0);
        } else if (k == key::kUp) {
            cards_move(-1, 0);
        } else if ((k == key::kPageUp || k == key::kPageDown) && cards_focus_item == kCardList && !cards.cards.empty()) {
            if (k == key::kPageUp)
                cards_selected = cards_selected < kRowsShown ? 0 : cards_selected - kRowsShown;
            else
                cards_selected = std::min(cards_selected + kRowsShown, cards.cards.size() - 1);
            remove_pending.clear();
        }
        return;
    }
    if (e.type == EventType::mouse_scroll) {
        if (cards.cards.empty()) return;
        if (e.scroll_y > 0.5f && cards_selected > 0) --cards_selected;
        if (e.scroll_y < -0.5f && cards_selected + 1 < cards.cards.size()) ++cards_selected;
        remove_pending.clear();
        return;
    }
    if (e.type != EventType::mouse_down || e.mouse_button != window::kMouseLeft || item < 0) return;
    const bool shift = e.modifiers & kModShift;
    if (cards_renaming) {
        if (item == kCardList && index >= 0 && static_cast<size_t>(index) == cards_selected) {
            rename_field.press(mouse_x, mouse_y, shift, false, clock);
            return;
        }
        cards_rename_done(true);
    }
    if (item == kAddField) {
        // The focus leaves Remove: a pending removal starts over, as with the keys.
        const bool had = cards_focus_item == kAddField;
        remove_pending.clear();
        cards_focus_item = kAddField;
        add_field.press(mouse_x, mouse_y, shift, !had, clock);
        return;
    }
    if (item != kCardList) {
        cards_focus(item);
        cards_activate(item);
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= cards.cards.size()) return;
    const bool again = static_cast<size_t>(index) == cards_selected && cards_focus_item == kCardList && !cards_renaming;
    cards_selected = static_cast<size_t>(index);
    remove_pending.clear();
    cards_focus_item = kCardList;
    if (again) cards_use(cards_selected);
}

void Launcher::cards_pad(int flags) {
    if (cards_renaming) {
        if (flags & 16) cards_rename_done(true);
        else if (flags & 32) cards_rename_done(false);
        return;
    }
    if (flags & 1) return cards_move(-1, 0);
    if (flags & 2) return cards_move(1, 0);
    if (flags & 4) return cards_move(0, -1);
    if (flags & 8) return cards_move(0, 1);
    if (flags & 16) return cards_activate(cards_focus_item);
    if (flags & 32) return cards_close();
    if (flags & 64) return cards_activate(kUseCard);
}

void Launcher::draw_cards(Overlay& o, double now) {
    const size_t n = cards.cards.size();
    o.rect(0, 0, 1360, 768, {0, 0, 0, 0.66f});
    vd::shadow(o, 90, 74, 1180, 620, 10, 24, 0.6f);
    vd::round_rect(o, 90, 74, 1180, 620, 10, vd::solid(rgb(0.095f, 0.1f, 0.12f)));
    vd::round_rect_stroke(o, 90, 74, 1180, 620, 10, 1, kPanelBorder);
    o.rect(100, 74, 1160, 3, kOrange);
    o.text(118, 94, tr("Your cards"), 28, kWhite);
    o.text(118, 132,
           fit_head(o,
                    tr("Each card is a save of its own: online the server's record of its number, offline its file on "
                       "this computer."),
                    16, 1124),
           16, kDim);

    auto page_button = [&](Item item, float x, float y, const std::string& label, const OverlayColor& colour) {
        const float w = std::max(o.text_width(label, 16) + 32, 110.0f);
        OverlayColor label_colour = colour;
        if (cards_focus_item == item) {
            vd::round_rect(o, x, y, w, 38, 6, vd::solid(kOrange));
            label_colour = kBlack;
        } else {
            vd::round_rect(o, x, y, w, 38, 6,
                           vd::solid(inside(mouse_x, mouse_y, x, y, w, 38) ? rgb(0.2f, 0.21f, 0.25f) : rgb(0.14f, 0.15f, 0.18f)));
            vd::round_rect_stroke(o, x, y, w, 38, 6, 1, rgb(0.3f, 0.32f, 0.36f));
        }
        o.text(x + (w - o.text_width(label, 16)) / 2, y + 11, label, 16, label_colour);
        hits.push_back({item, x, y, w, 38, -1});
        return w;
    };

    const float new_w = page_button(kNewCard, 118, 166, tr("+ New card"), kWhite);
    const float label_x = 118 + new_w + 36;
    const float label_w = o.text(label_x, 177, tr("Add by number"), 16, kDim);
    const float bx = label_x + label_w + 12;
    const PixelGrid grid = picture_grid();
    fill(o, grid, {bx, 166, 300, 38}, kFieldBack);
    const OverlayColor border = cards_focus_item == kAddField                     ? kOrange
                                : inside(mouse_x, mouse_y, bx, 166, 300, 38) ? kDim
                                                                                  : rgb(0.25f, 0.27f, 0.3f);
    frame(o, grid, {bx, 166, 300, 38}, 2, border);
    if (add_text.empty() && cards_focus_item != kAddField) o.text(bx + 14, 176, tr("20 digits"), 16, kFootnote);
    add_field.draw(o, bx, 166, 300, 38, 14, 20, cards_focus_item == kAddField, now, kWhite);
    hits.push_back({kAddField, bx, 166, 300, 38, -1});
    page_button(kAdd, bx + 310, 166, tr("Add"), kText);

    o.text(150, 224, tr("Name / number"), 16, kFootnote);
    o.text(540, 224, tr("Offline (this computer)"), 16, kFootnote);
    o.text(790, 224, tr("Online (server)"), 16, kFootnote);
    o.text(1050, 224, tr("Last played"), 16, kFootnote);
    hairline(o, grid, {110, 246, 1140, 1}, kSeparator);

    if (cards_selected >= n) cards_selected = n ? n - 1 : 0;
    if (cards_selected < cards_first) cards_first = cards_selected;
    if (cards_selected >= cards_first + kRowsShown) cards_first = cards_selected - (kRowsShown - 1);
    if (n >= kRowsShown && cards_first + kRowsShown > n) cards_first = n - kRowsShown;
    if (n < kRowsShown) cards_first = 0;
    if (n == 0)
        o.text(150, 266, tr("No cards yet: + New card makes one, or add one by its number."), 20, kDim);

    const bool list_focus = cards_focus_item == kCardList;
    for (size_t i = cards_first; i < n && i < cards_first + kRowsShown; ++i) {
        const SavedCard& card = cards.cards[i];
        const float ry = 248 + 54.0f * static_cast<float>(i - cards_first);
        const bool hovered = inside(mouse_x, mouse_y, 110, ry, 1140, 52);
        const bool selected = i == cards_selected;
        if (selected || hovered)
            vd::round_rect(o, 110, ry, 1140, 50, 6,
                           vd::solid(selected && list_focus ? rgb(0.2f, 0.16f, 0.1f)
                                     : selected             ? rgb(0.15f, 0.155f, 0.18f)
                                                            : rgb(0.12f, 0.125f, 0.145f)));
        if (selected) {
            if (list_focus)
                vd::round_rect_stroke(o, 110, ry, 1140, 50, 6, 2, kOrange);
            else
                vd::round_rect_stroke(o, 110, ry, 1140, 50, 6, 1, rgb(0.32f, 0.34f, 0.4f));
        }
        const bool in_use = card.code == card_text;
        if (in_use) vd::circle(o, 130, ry + 25, 6, vd::solid(kGreen));
        if (cards_renaming && selected) {
            o.rect(144, ry + 3, 370, 28, kFieldBack);
            o.rect(144, ry + 3, 370, 2, kOrange);
            o.rect(144, ry + 29, 370, 2, kOrange);
            rename_field.draw(o, 144, ry + 3, 370, 28, 6, 20, true, now, kWhite);
        } else {
            const std::string name = fit_head(o, card_name(card, i), 20, in_use ? 280 : 370);
            const float w = o.text(150, ry + 6, name, 20, card.label.empty() ? kText : kWhite);
            if (in_use) o.text(150 + w + 10, ry + 9, tr("in use"), 16, kGreen);
        }
        o.text(150, ry + 30, group_access_code(card.code), 16, kDim);

        if (in_use && !card_file_setting.empty()) {
            o.text(540, ry + 6, fit_head(o, tr("[game] card file"), 16, 234), 16, kDim);
        } else if (card.offline.cars < 0) {
            o.text(540, ry + 16, tr("no save yet"), 16, kFootnote);
        } else {
            o.text(540, ry + 6, fit_head(o, card.offline.driver.empty() ? tr("(no name yet)") : card.offline.driver, 20, 234),
                   20, kText);
            o.text(540, ry + 30,
                   card.offline.cars == 1 ? tr("1 car") : tr("$1 cars", {std::to_string(card.offline.cars)}), 16,
                   kDim);
        }

        if (card.online.server.empty()) {
            o.text(790, ry + 16, tr("not looked up yet"), 16, kFootnote);
        } else if (card.online.cars < 1) {
            o.text(790, ry + 6, tr("no car yet"), 16, kFootnote);
            o.text(790, ry + 30, fit_head(o, host_of(card.online.server), 16, 244), 16, kFootnote);
        } else {
            o.text(790, ry + 6, fit_head(o, card.online.driver.empty() ? tr("(no name yet)") : card.online.driver, 20, 244),
                   20, kText);
            const std::string count =
                card.online.cars == 1 ? tr("1 car") : tr("$1 cars", {std::to_string(card.online.cars)});
            o.text(790, ry + 30, fit_head(o, count + "  " + host_of(card.online.server), 16, 244), 16, kDim);
        }

        if (card.last_used < 1) {
            o.text(1050, ry + 16, tr("not yet"), 16, kFootnote);
        } else {
            o.text(1050, ry + 6, local_time_text(card.last_used), 16, kText);
            o.text(1050, ry + 30,
                   fit_head(o, card.last_mode == "offline" ? tr("Offline") : tr("online $1", {host_of(card.last_mode)}),
                            16, 190),
                   16, kDim);
        }
        hits.push_back({kCardList, 110, ry, 1140, 50, static_cast<int32_t>(i)});
    }

    if (n > kRowsShown) {
        o.rect(1256, 248, 4, 316, rgb(0.16f, 0.17f, 0.2f));
        const float thumb = std::max(1896.0f / static_cast<float>(n), 24.0f);
        const float ty = 248 + (316 - thumb) * static_cast<float>(cards_first) / static_cast<float>(n - kRowsShown);
        o.rect(1256, ty, 4, thumb, rgb(0.45f, 0.47f, 0.52f));
    }

    const bool pending = cards_selected < n && remove_pending == cards.cards[cards_selected].code;
    float x = 118;
    x += page_button(kUseCard, x, 578, tr("Use this card"), kWhite) + 10;
    x += page_button(kRename, x, 578, cards_renaming ? tr("Save name") : tr("Rename"), kText) + 10;
    x += page_button(kCopy, x, 578, tr("Copy number"), kText) + 10;
    page_button(kRemove, x, 578, pending ? tr("Remove: sure?") : tr("Remove from list"), pending ? kRed : kText);
    const std::string close_label = tr("Close");
    const float close_w = std::max(o.text_width(close_label, 16) + 32, 110.0f);
    page_button(kClose, 1242 - close_w, 578, close_label, kText);

    if (!notice.empty() && notice_until > now)
        o.text(118, 628, fit_head(o, notice, 16, 1124), 16, pending ? kYellow : kText);
    else
        o.text(118, 628,
               fit_head(o, tr("Removing only forgets a card on this computer: its save on the server and its file stay."),
                        16, 1124),
               16, kFootnote);
    o.text(118, 650,
           fit_head(o,
                    cards_renaming ? tr("Type the name   Enter: save   Esc: cancel")
                                   : tr("Arrows: move   Enter: use / press   F2: rename   Delete: remove   Ctrl+C: "
                                        "copy   Esc: close"),
                    16, 1124),
           16, kFootnote);
}

}  // namespace vl
