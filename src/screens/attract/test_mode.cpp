// The operator's test menu: pages of item rows drawn as a text console through the overlay, with the
// game's own test-menu messages as item and value texts, so the menu reads in the game's language.
#include "screens/attract/test_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/sys_sound.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/nut.h"
#include "flow/driver/flow.h"
#include "flow/driver/screen_registry.h"
#include "gpu/texture.h"
#include "overlay/overlay.h"
#include "screens/screen_kit.h"
#include "screens/attract/test_settings.h"
#include "ui/utf8_codes.h"

namespace vl {
namespace {

// Pages share their numbers with the rows that open them, so a page number can also be looked up
// as a title and, on the way back, as the row to put the cursor on.
constexpr int kMainPage = 15, kBookPage = 28, kSwitchPage = 216;
// A resting value for sound_playing_ that matches none of the playing sounds, so item 199 shows
// its default text.
constexpr int kSoundNone = 5;

// One line of a page table; id 0 is a blank line.
struct Row {
    int id = 0;
    // Columns count from the table's left margin and may be negative, as in the sound page's
    // headings, which stand two columns out.
    int label_col = 0;
    const char* sep = "";
    // Fixed, not measured from the label, so values line up whatever the label's length in the
    // current language.
    int value_col = 0;
    // The numbers are item ids resolved through value(), drawn one after another behind the row's
    // own value.
    std::vector<std::pair<const char*, int>> subs;  // further values, each after its text
};
using Table = std::vector<Row>;

// A table drawn at (left margin column, first row).
struct Placed {
    int left = 0, row = 0;
    // Points into the tables of pages(), which live until the program ends.
    const Table* rows = nullptr;
};

const char* const kColon = "\u3000\uff1a";  // "　："
const char* const kSpacedColon = "\u3000\uff1a\u3000";

Row blank() { return Row{}; }
Row item(int id, int value_col = 0) { return Row{id, 0, "", value_col, {}}; }
Row labelled(int id, int label_col, const char* sep, int value_col) { return Row{id, label_col, sep, value_col, {}}; }

void blanks(Table& t, int n) {
    for (int i = 0; i < n; ++i) t.push_back(blank());
}

// An id of 0 becomes a blank row, which keeps its line and so sets the spacing of the rows after
// it.
Table items(std::initializer_list<int> ids, int value_col) {
    Table t;
    for (int id : ids) t.push_back(id ? item(id, value_col) : blank());
    return t;
}

// The machine lines under the main menu and the bookkeeping page.
Table machine_rows() { return {labelled(45, 4, kColon, 18), labelled(46, 4, kColon, 18), labelled(101, 4, kColon, 26),
                               labelled(47, 4, kColon, 26)}; }

// A page is often two tables laid over one another: one the cursor moves in and one of plain
// information. Their blank rows and the start rows in selectable_of() and console() must agree, or
// texts land on the same line.
struct Pages {
    Table main = items({16, 17, 18, 21, 22, 23, 24, 25, 27, 28, 30, 31}, 0);
    Table main_info;
    Table coin = items({103, 104, 0, 105, 106, 107, 0, 108, 0, 0, 0, 0, 1}, 56);
    Table game = items({46, 0, 0, 110, 111, 114, 0, 113, 0, 0, 0, 0, 1}, 56);
    Table event = items({273, 0, 276, 0, 0, 0, 1}, 48);
    Table io = items({213, 216, 217, 218, 0, 1}, 0);
    Table io_info = {labelled(168, 16, kColon, 36), item(169, 36)};
    Table monitor = items({209, 210, 211, 212, 0, 1}, 0);
    Table sound = items({195, 196, 0, 0, 198, 0, 0, 1}, 56);
    // Interleaved with `sound`, which starts at row 5 while this starts at row 4: headings fall on
    // rows 4 and 8, items 195 and 196 on 5 and 6, item 198 on 9 and item 199 on 10.
    Table sound_info = {labelled(194, -2, "", 0), blank(), blank(), blank(), labelled(197, -2, "", 0), blank(),
                        item(199, 58)};
    Table book = {item(312), blank(), item(2), item(1)};
    Table book1, book2;
    Table machine = machine_rows();
    Table backup;
    Table backup_info;
    Table init = items({201, 0, 0, 0, 0, 205, 0, 0, 0, 0, 1}, 56);
    Table init_info = {labelled(202, 6, "", 0), blank(), blank(), blank(), blank(), blank(), labelled(203, 6, "", 0)};
    Table switches;

    Pages() {
        main_info = {item(161, 66), item(162, 66), blank(), item(286, 66), item(301, 30), blank(), blank(), blank(),
                     labelled(42, 4, "", 8), labelled(43, 8, "", 26), labelled(44, 8, "", 26)};
        for (const Row& r : machine_rows()) main_info.push_back(r);
        for (int id : {302, 303, 304, 305, 306, 307, 308, 309, 310, 311}) {
            Row r = labelled(id, 2, "", 36);
            // Item 307 has no name in the key table; its value is the text of the line, so it goes
            // to the column where labels stand.
            if (id == 307) r.value_col = 2;
            if (id == 308 || id == 309) r.label_col = 6;
            book1.push_back(r);
        }
        for (int id : {313, 314, 0, 315, 316, 317, 319, 320, 321, 322}) {
            Row r = id ? labelled(id, 2, "", 36) : blank();
            if (id == 315) r.value_col = 0;
            if (id >= 316 && id <= 321) r.value_col = 40;
            if (id == 322) r.value_col = 26;
            book2.push_back(r);
        }
        // The twelve blanks leave room for backup_info: that table covers rows 3 to 14, and the
        // first selectable row here comes at 4 + 12 = 16.
        blanks(backup, 12);
        backup.push_back(item(164));
        backup.push_back(blank());
        backup.push_back(item(1));
        backup_info = {labelled(46, 44, kSpacedColon, 58), blank(), labelled(45, 16, kColon, 30), blank(),
                       labelled(99, 16, kColon, 38), labelled(100, 16, kColon, 38), labelled(167, 16, "", 38),
                       labelled(166, 16, "\u3000\u3000\u3000\u3000\u3000\uff1a", 38), blank(),
                       labelled(47, 16, kColon, 38), blank(), labelled(163, 0, kColon, 56)};
        // Rows with further values show several readings on one line. Item 236 has no value of its
        // own and shows just the four that follow.
        switches = {item(226, 34), blank(), blank(), blank(), item(241, 32), item(242, 32),
                    Row{244, 0, "", 32, {{"\uff0f", 245}}}, item(243, 32), blank(),
                    Row{230, 0, "", 32, {{kSpacedColon, 233}}}, Row{231, 0, "", 32, {{kSpacedColon, 234}}},
                    Row{232, 0, "", 32, {{kSpacedColon, 235}}},
                    Row{236, 0, "", 36, {{kSpacedColon, 237}, {"\uff0c", 238}, {"\uff0c", 239}, {"\uff0c", 240}}},
                    item(246, 32), item(247, 32)};
    }
};

const Pages& pages() {
    // Built on first use and constant afterwards, so pointers to its tables can be kept by the
    // screen.
    static const Pages p;
    return p;
}

// The selectable table of a page and where it stands (the main menu's for a page without one).
Placed selectable_of(int page) {
    const Pages& p = pages();
    switch (page) {
        case 16: return {10, 4, &p.coin};
        case 17: return {10, 4, &p.game};
        case 18: return {10, 4, &p.event};
        case 22: return {10, 4, &p.io};
        case 23: return {10, 4, &p.monitor};
        case 24: return {10, 5, &p.sound};
        case kBookPage: return {10, 13, &p.book};
        case 30: return {10, 4, &p.backup};
        case 164: return {10, 6, &p.init};
        // The switch page would end up here too. That is why act() sets page_ for it without go(),
        // and why console() draws no selectable table on it.
        default: return {2, 2, &p.main};
    }
}

// Ties an item id to its message. Ids absent from the table get an empty name, and table() then
// draws their value alone.
struct Key {
    int id;
    const char* key;
};
const Key kItemKeys[] = {
    {1, "C151_1_14"}, {2, "C151_1_259"}, {15, "C151_1_0"}, {16, "C151_1_1"}, {17, "C151_1_2"}, {18, "C151_1_79"},
    {21, "C151_1_4"}, {273, "C151_1_79"}, {276, "C151_1_80"}, {22, "C151_1_5"}, {23, "C151_1_7"}, {24, "C151_1_8"},
    {25, "C151_1_9"}, {27, "C151_1_11"}, {28, "C151_1_12"}, {30, "C151_1_13"}, {31, "C151_1_387"},
    {45, "C151_1_27"}, {46, "C151_1_66"}, {47, "C151_1_30"}, {100, "C151_1_29"}, {101, "C151_1_28"},
    {103, "C151_1_58"}, {104, "C151_1_59"}, {105, "C151_1_60"}, {106, "C151_1_61"}, {107, "C151_1_62"},
    {108, "C151_1_63"}, {110, "C151_1_67"}, {111, "C151_1_68"}, {113, "C151_1_71"}, {114, "C151_1_70"},
    {163, "C151_1_281"}, {164, "C151_1_284"}, {168, "C151_1_40"}, {194, "C151_1_147"}, {195, "C151_1_148"},
    {196, "C151_1_149"}, {197, "C151_1_150"}, {198, "C151_1_151"}, {199, "C151_1_152"}, {201, "C151_1_286"},
    {202, "C151_1_292"}, {203, "C151_1_293"}, {205, "C151_1_287"}, {209, "C151_1_144"}, {210, "C151_1_145"},
    {211, "C151_1_146"}, {212, "C151_1_404"}, {213, "C151_1_98"}, {216, "C151_1_99"}, {217, "C151_1_100"},
    {218, "C151_1_102"}, {226, "C151_1_109"}, {230, "C151_1_118"}, {231, "C151_1_119"}, {232, "C151_1_120"},
    {236, "C151_1_121"}, {241, "C151_1_114"}, {242, "C151_1_115"}, {243, "C151_1_117"}, {244, "C151_1_116"},
    {246, "C151_1_122"}, {247, "C151_1_123"}, {302, "C151_1_260"}, {303, "C151_1_261"}, {304, "C151_1_262"},
    {305, "C151_1_263"}, {306, "C151_1_264"}, {308, "C151_1_265"}, {309, "B131_1_406"}, {310, "C151_1_266"},
    {311, "C151_1_267"}, {313, "C151_1_268"}, {314, "C151_1_269"}, {315, "C151_1_270"}, {316, "C151_1_271"},
    {317, "C151_1_272"}, {319, "C151_1_273"}, {320, "C151_1_274"}, {321, "C151_1_275"}, {322, "C151_1_276"},
};

std::string item_name(int id, int page) {
    // The same row is named differently on the bookkeeping page than elsewhere.
    if (id == 312) return msgdb(page == kBookPage ? "C151_1_258" : "C151_1_280");
    for (const Key& k : kItemKeys)
        if (k.id == id) return msgdb(k.key);
    return {};
}

// Rows that never take the cursor and are never drawn.
bool skipped(int id) { return id == 0 || id == 31 || id == 218; }
// Items shown but not offered (grey).
bool inactive(int id) { return id == 21 || id == 25 || id == 27 || id == 213 || id == 217 || id == 312; }

// Rows that gas opens for editing. The same list decides which values get the green or yellow
// mark, so a new setting needs an entry here, in change(), in value() and in at_reference().
bool editable(int id) {
    switch (id) {
        case 46: case 103: case 104: case 105: case 106: case 107: case 108: case 110: case 111: case 113:
        case 114: case 195: case 196: case 198: case 273: case 276: return true;
        default: return false;
    }
}

// Whether an editable setting is at the value the menu marks green.
bool at_reference(int id) {
    const TestSettings& s = test_settings();
    switch (id) {
        case 46: return s.pcb_id == 0;
        case 103: return s.coin_chute == 1;
        case 104: return s.card_cost == 3;
        case 105: return s.game_cost == 2;
        case 106: return s.continue_cost == 2;
        case 107: return s.extra_lap_cost == 4;
        // The one switch whose reference is off; the other on/off settings are green when on.
        case 108: return !s.free_play;
        case 110: return s.ic_card_rw;
        case 111: return s.ic_card_vendor;
        case 113: return s.wins_and_remains;
        case 114: return s.steering_power;
        case 195: return s.game_volume == 10;
        case 196: return s.attract_volume == 10;
        case 273: return s.event_mode == 0;
        case 276: return s.event_mode_dist == 0;
        default: return false;  // the sound pick is always yellow
    }
}

// Padded to two places so that 9 and 10 end in the same column.
std::string num2(int v) {
    char t[16];
    std::snprintf(t, sizeof t, "%2d", v);
    return t;
}

std::string hex4(float v) {
    char t[16];
    std::snprintf(t, sizeof t, "%04X", static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)));
    return t;
}

const OverlayColor kColours[6] = {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1},
                                  {1, 0, 0, 1}, {0, 1, 0, 1},          {1, 1, 0, 1}};
// Indices into kColours, so the two must keep the same order.
enum Colour { kWhite, kGrey, kBlack, kRed, kGreen, kYellow };

// The text lines of the console before they are drawn.
struct Console {
    std::vector<TestModeText> entries;
    int left = 0, row = 0, col = 0, colour = kWhite;

    void put(const std::string& text) {
        if (text.empty()) return;
        // A column is 10 pixels wide and a row 25 high. With left 10, row 4 and column 0 the text
        // stands at x = 150, y = 177. The colour is stored with the text, so later changes don't
        // touch it.
        entries.push_back({float((left + col) * 10 + 50), float(row * 25 + 77), text, colour});
    }
    // Puts the text and moves the column past it.
    void add(const std::string& text) {
        put(text);
        col += test_mode_text_width(text);
    }
    // Column and colour start afresh, while the table's left margin stays.
    void next_row() {
        ++row;
        col = 0;
        colour = kWhite;
    }
};

// The screen is in one of four states, which tick() tests in this order: a monitor pattern
// showing, the switch page, a value being edited, or plain browsing. Drawing only reads that
// state: console() builds the text lines anew for each picture, and the live settings are read at
// that moment.
class TestModeScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void draw_over(const RenderTarget& target) override;
    bool opaque() const override { return true; }
    bool has_back() const override { return true; }
    int up_down() const override { return 1; }

    // The console of this picture (empty while a monitor pattern shows).
    Console console() const;
    void view(TestModeView& out) const {
        out.page = page_;
        out.pattern = pattern_;
        out.scroll_x1 = scroll_x1_;
        out.scroll_x2 = scroll_x2_;
        out.console = console().entries;
    }

private:
    void go(int page, int key);
    void back();
    void change(int id, int delta);
    void act(int id);
    void step_cursor(int by);
    // Gives 0 when the cursor lies past the table, an id for which act() and change() do nothing.
    int cursor_id() const { return cursor_ < int(rows_->size()) ? (*rows_)[cursor_].id : 0; }
    std::string value(int id) const;
    void table(Console& c, const Placed& placed, bool selectable) const;
    std::string clock_text() const;
    const GpuTexture* shape(size_t index);

    int page_ = kMainPage;
    int cursor_ = 0;
    int book_page_ = 1;
    bool editing_ = false;
    // Never null: it starts at the main table, and go() takes it from selectable_of(), which has a
    // table for any page.
    const Table* rows_ = &pages().main;
    int pattern_ = 0;
    int pattern_row_ = 0;
    // Left edges of two copies of one 1296-pixel picture, side by side: -144 + 1296 = 1152.
    int scroll_x1_ = -144, scroll_x2_ = 1152;
    // The sound chosen on the sound page (0..3), apart from the one last started, which item 199
    // reports.
    int sound_pick_ = 0;
    int sound_playing_ = kSoundNone;
    // The pending answer on an initialize row. It acts only when gas ends the edit.
    bool confirm_ = false;
    int frame_ = 0;
    const FlowContext* context_ = nullptr;
    // Kept from the last tick because value() shows live key and wheel states while drawing.
    FlowInput input_{};
    // Set before loading, so a missing file is tried and logged once rather than at each picture.
    bool shapes_loaded_ = false;
    std::vector<GpuTexture> shapes_;
};

bool held(const FlowInput& in, FlowKey k) { return in.held[static_cast<int>(k)] != 0; }

std::string on_off(bool on) { return msgdb(on ? "C151_2_0" : "C151_2_1"); }

void TestModeScreen::enter(Flow& flow) {
    audio::sys_sound().bgm_stop(0);
    frame_ = flow.frame;
    context_ = &flow.context;
    test_mode_set_attract_level(false);
    std::fprintf(stderr, "test mode: frame %d: in (TEST)\n", frame_);
    go(kMainPage, 0);
}

// Opens a page with the cursor on the row whose id is `key`, or on the first row that can take it
// when `key` is 0 or not found. On page 30 twelve blanks come first, so the cursor starts at index
// 12. Editing ends, and the bookkeeping page starts at its first half.
void TestModeScreen::go(int page, int key) {
    page_ = page;
    editing_ = false;
    book_page_ = 1;
    rows_ = selectable_of(page).rows;
    // -1 stands for not found and lets the second loop run only if the first had no match.
    cursor_ = -1;
    for (size_t i = 0; key != 0 && i < rows_->size(); ++i)
        if ((*rows_)[i].id == key) cursor_ = int(i);
    for (size_t i = 0; cursor_ < 0 && i < rows_->size(); ++i)
        if (!skipped((*rows_)[i].id)) cursor_ = int(i);
    if (cursor_ < 0) cursor_ = 0;
    std::fprintf(stderr, "test mode: frame %d: %s\n", frame_, item_name(page, page).c_str());
}

// The page being left is handed over as the key, so the cursor returns to the row that opened it.
// Page 164 belongs under page 30, the others under the main menu.
void TestModeScreen::back() {
    if (page_ == 164)
        go(30, 164);
    else
        go(kMainPage, page_);
}

void TestModeScreen::step_cursor(int by) {
    const int n = int(rows_->size());
    for (int i = 1; i <= n; ++i) {
        // Adding n makes a step below 0 wrap. On the main menu, a step left from index 0 of 12
        // gives -1, then 11; that row is skipped, so the cursor lands on 10. Grey rows do take the
        // cursor.
        const int at = ((cursor_ + by * i) % n + n) % n;
        if (!skipped((*rows_)[at].id)) {
            cursor_ = at;
            return;
        }
    }
}

// `delta` is +1 or -1. Changes go straight into the live settings, so ending the edit with brake
// does not undo them; they are saved when the test key leaves the menu.
void TestModeScreen::change(int id, int delta) {
    TestSettings& s = test_settings();
    // Numbers stop at their ends, while the two event settings below wrap round. On/off settings
    // flip for either direction.
    const auto add = [delta](int& v, int lo, int hi) { v = std::clamp(v + delta, lo, hi); };
    switch (id) {
        case 46: add(s.pcb_id, 0, 3); break;
        case 198: add(sound_pick_, 0, 3); break;
        case 103: add(s.coin_chute, 1, 9); break;
        case 104: add(s.card_cost, 1, 9); break;
        case 105: add(s.game_cost, 1, 9); break;
        case 106: add(s.continue_cost, 1, 9); break;
        case 107: add(s.extra_lap_cost, 1, 9); break;
        case 108: s.free_play = !s.free_play; break;
        case 110: s.ic_card_rw = !s.ic_card_rw; break;
        case 111: s.ic_card_vendor = !s.ic_card_vendor; break;
        case 113: s.wins_and_remains = !s.wins_and_remains; break;
        case 114: s.steering_power = !s.steering_power; break;
        case 195:
        case 196: {
            int& v = id == 195 ? s.game_volume : s.attract_volume;
            // The sum before clamping decides on the sample: a press at 15 gives 16, leaves 15 and
            // still sounds, while going from 1 to 0 stays silent.
            const int sum = v + delta;
            v = std::clamp(sum, 0, 15);
            test_mode_set_attract_level(id == 196);
            if (sum >= 1) audio::sys_sound().se(83, 2);  // a sample at the new level
            break;
        }
        case 201:
        // Only flips the answer; the clearing itself waits for gas in tick().
        case 205: confirm_ = !confirm_; break;
        // Adding 5 keeps the remainder from going negative: 0 - 1 + 5 gives 4.
        case 273: s.event_mode = (s.event_mode + delta + 5) % 5; break;
        case 276: s.event_mode_dist = (s.event_mode_dist + delta + 2) % 2; break;
        default: break;
    }
}

// What gas does on a row while browsing. Grey rows have no case here and are not editable, so
// nothing happens on them.
void TestModeScreen::act(int id) {
    switch (id) {
        case 1:
            if (page_ == 164)
                go(30, 164);
            else
                go(kMainPage, page_);
            break;
        case 2: book_page_ = book_page_ == 1 ? 2 : 1; break;
        case 16: case 17: case 18: case 22: case 23: case 24: case 28: case 30: case 164: go(id, 0); break;
        case 201:
        case 205:
            // An earlier edit ended with brake can leave the answer set, so it is cleared each
            // time a row is opened.
            confirm_ = false;
            editing_ = true;
            break;
        case 209: case 210: case 211: case 212:
            pattern_ = id;
            // go() moves the cursor when the pattern ends, so the row is remembered for coming
            // back to it.
            pattern_row_ = cursor_;
            scroll_x1_ = -144;
            scroll_x2_ = 1152;
            break;
        case kSwitchPage:
            page_ = kSwitchPage;  // the I/O page's rows and cursor stay for the way back
            editing_ = false;
            break;
        default:
            if (editable(id)) editing_ = true;
            break;
    }
}

std::string TestModeScreen::tick(Flow& flow, const FlowInput& in) {
    frame_ = flow.frame;
    context_ = &flow.context;
    input_ = in;
    // Tested before the other states, so the test key leaves the menu even from a pattern or an
    // open edit. Both files are saved before the next screen is named.
    if (key_pressed(in, FlowKey::test)) {
        audio::sys_sound().bgm_stop(0);
        test_settings_save();
        test_bookkeeping_save();
        const TestSettings& s = test_settings();
        std::fprintf(stderr, "test mode: frame %d: out (TEST): game volume %d, attract volume %d\n", frame_,
                     s.game_volume, s.attract_volume);
        return "attract";
    }
    const bool gas = key_pressed(in, FlowKey::gas), brake = key_pressed(in, FlowKey::brake);
    if (pattern_ != 0) {
        if (pattern_ == 212) {
            // Wrapping is decided on the positions before the move. From 56 and 1352, the first
            // goes to 66 and the second, instead of 1362, to 66 - 1296 = -1230, just left of it.
            // The copies thus stay one picture width apart and leave no gap.
            const bool first_wraps = scroll_x1_ >= 1350, second_wraps = scroll_x2_ >= 1350;
            scroll_x1_ += 10;
            scroll_x2_ += 10;
            if (first_wraps) scroll_x1_ = scroll_x2_ - 1296;
            if (second_wraps) scroll_x2_ = scroll_x1_ - 1296;
        }
        if (gas || brake) {
            pattern_ = 0;
            const int row = pattern_row_;
            go(23, 0);
            // Must follow go(), which puts the cursor on the page's first row.
            cursor_ = row;
        }
        return {};
    }
    // Comes before the editing branch, so the chosen sound can be played while the choice is still
    // being edited.
    if (page_ == 24 && key_pressed(in, FlowKey::card)) {
        audio::SysSound& sound = audio::sys_sound();
        sound.bgm_stop(0);
        switch (sound_pick_) {
            case 0: sound_playing_ = kSoundNone; break;
            case 1:
                // Repeated presses go round 6, 7, 8 and back to 6; from any other state they start
                // at 6. The effects played are therefore 81, 82 and 83.
                sound_playing_ = sound_playing_ == 6 ? 7 : sound_playing_ == 7 ? 8 : 6;
                sound.se(75 + sound_playing_, 2);
                break;
            case 2:
                sound_playing_ = 16;
                sound.bgm(1, 0);
                break;
            default:
                sound_playing_ = 20;
                sound.bgm(0, 0);
                break;
        }
    }
    if (page_ == kSwitchPage) {
        // Gas alone does not leave, since it is one of the switches shown here; it needs right
        // held as well. The cursor returns to the row that opened this page.
        if (brake || (gas && held(in, FlowKey::right))) go(22, kSwitchPage);
        return {};
    }
    const bool right = key_pressed(in, FlowKey::right), left = key_pressed(in, FlowKey::left);
    if (editing_) {
        const int id = cursor_id();
        if (right) change(id, +1);
        if (left) change(id, -1);
        // Either key ends the edit, but only gas carries out a set answer.
        if (gas || brake) {
            editing_ = false;
            if (gas && confirm_) {
                // The id is checked again because confirm_ may still be set from another row's
                // edit; on an ordinary setting it is merely cleared.
                if (id == 205) {
                    test_settings_reset();
                    std::fprintf(stderr, "test mode: settings initialized\n");
                } else if (id == 201) {
                    // Counters are replaced by a default record and written at once, without
                    // waiting for the menu to be left.
                    test_bookkeeping() = TestBookkeeping{};
                    test_bookkeeping_save();
                    std::fprintf(stderr, "test mode: bookkeeping initialized\n");
                }
                confirm_ = false;
            }
        }
        return {};
    }
    if (right) step_cursor(+1);
    if (left) step_cursor(-1);
    // Brake wins over gas in the same frame. On the main menu it does nothing; the way out there
    // is the test key.
    if (brake) {
        if (page_ != kMainPage) back();
    } else if (gas) {
        act(cursor_id());
    }
    return {};
}

std::string TestModeScreen::clock_text() const {
    return context_ ? test_mode_clock(context_->date_text(frame_)) : std::string();
}

// The text of an item's value, read live from the settings, the counters or the last input. Empty
// means the item has none, and table() then draws the label alone.
std::string TestModeScreen::value(int id) const {
    const TestSettings& s = test_settings();
    const TestBookkeeping& b = test_bookkeeping();
    const FlowInput& in = input_;
    const std::string off = msgdb("C151_2_1");
    switch (id) {
        case 42:
            return msgdb("C151_1_19") + "\uff1a" + "0" + "\u3000\uff0f\u3000" + msgdb("C151_1_21") + "\uff1a" + "0";
        case 45: return clock_text();
        // Stored as 0..3, shown as 1..4.
        case 46: return std::to_string(s.pcb_id + 1);
        case 47: return "------";
        case 100: return "-";
        case 101: return "vorlyn";
        case 103: return num2(s.coin_chute) + msgdb("C151_1_49");
        case 104: return num2(s.card_cost) + msgdb("C151_1_48");
        case 105: return num2(s.game_cost) + msgdb("C151_1_48");
        case 106: return num2(s.continue_cost) + msgdb("C151_1_48");
        case 107: return num2(s.extra_lap_cost) + msgdb("C151_1_48");
        case 108: return on_off(s.free_play);
        case 110: return on_off(s.ic_card_rw);
        case 111: return on_off(s.ic_card_vendor);
        case 113: return on_off(s.wins_and_remains);
        case 114: return on_off(s.steering_power);
        case 163: return msgdb("C151_1_33");
        case 169: return msgdb("C151_1_373");
        case 195: return num2(s.game_volume);
        case 196: return num2(s.attract_volume);
        case 198: return num2(sound_pick_);
        case 199: {
            const char* key = "C151_1_154";
            if (sound_playing_ == 6) key = "C151_1_162";
            if (sound_playing_ == 7) key = "C151_1_163";
            if (sound_playing_ == 8) key = "C151_1_164";
            if (sound_playing_ == 16) key = "C151_1_165";
            if (sound_playing_ == 20) key = "C151_1_166";
            return msgdb(key);
        }
        case 201:
        // The pending answer shows only on the row under edit; the other initialize row keeps the
        // resting text, as does one whose edit was ended by brake.
        case 205: return msgdb(editing_ && cursor_id() == id && confirm_ ? "C151_2_4" : "C151_2_5");
        case 226: case 247: case 237: case 238: case 239: case 240: return off;
        case 230:
            // Between -0.5 and 0.5 the wheel counts as neither side and the value stays empty.
            if (in.steer < -0.5f) return msgdb("C151_1_124");
            if (in.steer > 0.5f) return msgdb("C151_1_125");
            return {};
        case 231: case 243: return on_off(held(in, FlowKey::gas));
        case 232: return on_off(held(in, FlowKey::brake));
        case 233: return hex4(in.steer * 0.5f + 0.5f);
        // The pedals are read as held or not, so only 0000 and FFFF appear.
        case 234: return hex4(held(in, FlowKey::gas) ? 1.0f : 0.0f);
        case 235: return hex4(held(in, FlowKey::brake) ? 1.0f : 0.0f);
        case 241: return on_off(held(in, FlowKey::card));
        case 242: return on_off(held(in, FlowKey::test));
        case 244: return on_off(held(in, FlowKey::right));
        case 245: return on_off(held(in, FlowKey::left));
        case 246: return on_off(held(in, FlowKey::view));
        case 273: {
            static const char* const kModes[5] = {"C151_2_1", "C151_1_81", "C151_1_82", "C151_1_430", "C151_1_431"};
            // Clamped so that a stored mode outside the five cannot index past the table.
            return msgdb(kModes[std::clamp(s.event_mode, 0, 4)]);
        }
        case 276: return msgdb(s.event_mode_dist == 1 ? "C151_1_84" : "C151_1_83");
        case 302: return test_mode_hms(b.power_frames);
        case 303: return test_mode_hms(b.play_frames);
        // Mean length of a play, with 0 before the first one to avoid dividing by zero.
        case 304: return test_mode_hms(b.plays > 0 ? b.play_frames / b.plays : 0);
        case 305: return test_mode_percent(b.play_frames, b.power_frames);
        case 306: return std::to_string(b.plays);
        case 308: return std::to_string(b.continues);
        case 314: return std::to_string(b.plays_without_card);
        case 307: return msgdb("B131_1_405");
        case 309: case 310: case 311: case 313: case 322: return "0";
        case 316: case 317: case 319: case 320: case 321: {
            // The first term is widened so that the whole sum is done in 64 bits.
            const int64_t sum = int64_t(b.story) + b.versus + b.ghost + b.ta + b.event;
            const int64_t part = id == 316 ? b.story : id == 317 ? b.versus : id == 319 ? b.ghost
                                 : id == 320 ? b.ta : b.event;
            return test_mode_percent(part, sum);
        }
        default: return {};
    }
}

// Appends a table's lines to the console. `selectable` marks the table the cursor moves in; in
// others there is no cursor and no setting colours, and the same item can appear in both kinds, as
// 46 does.
void TestModeScreen::table(Console& c, const Placed& placed, bool selectable) const {
    c.left = placed.left;
    c.row = placed.row;
    c.col = 0;
    c.colour = kWhite;
    for (size_t i = 0; i < placed.rows->size(); ++i) {
        const Row& r = (*placed.rows)[i];
        if (skipped(r.id)) {
            // Undrawn rows still use up their line, so the rows below keep their places and the
            // cursor index matches the row.
            c.next_row();
            continue;
        }
        const std::string label = item_name(r.id, page_), val = value(r.id);
        if (label.empty() && val.empty()) {
            c.next_row();
            continue;
        }
        const bool on_cursor = selectable && int(i) == cursor_;
        if (inactive(r.id))
            c.colour = kGrey;
        else
            c.colour = on_cursor && !editing_ ? kRed : kWhite;
        c.col = r.label_col;
        c.add(label);
        c.add(r.sep);
        if (val.empty() && r.subs.empty()) {
            c.next_row();
            continue;
        }
        int colour = kWhite;
        if (inactive(r.id)) {
            colour = kGrey;
        } else if (selectable && editable(r.id)) {
            // Red marks where the keys act: the label while browsing, the value while editing.
            // Otherwise green is the reference value and yellow any other.
            colour = on_cursor && editing_ ? kRed : at_reference(r.id) ? kGreen : kYellow;
        } else if (selectable && (r.id == 201 || r.id == 205)) {
            colour = on_cursor && editing_ ? kRed : kWhite;
        }
        c.colour = colour;
        // A value with line breaks is put line by line at the same column. Each break moves the
        // table down a row, so a two-line value pushes the later rows down by one.
        if (val.find('\n') != std::string::npos && r.subs.empty()) {
            size_t from = 0;
            while (true) {
                const size_t end = val.find('\n', from);
                c.col = r.value_col;
                c.put(val.substr(from, end == std::string::npos ? std::string::npos : end - from));
                if (end == std::string::npos) break;
                ++c.row;
                from = end + 1;
            }
            c.next_row();
            continue;
        }
        // Set outright, so the value does not depend on where the label ended.
        c.col = r.value_col;
        c.add(val);
        for (const auto& [text, sub] : r.subs) {
            c.add(text);
            c.add(value(sub));
        }
        c.next_row();
    }
}

Console TestModeScreen::console() const {
    Console c;
    if (pattern_ != 0) return c;
    const std::string title = item_name(page_, page_) + "\uff08" + msgdb("C151_1_34") + "\uff09";
    // Centres the title over 136 columns, the 1360-pixel width; the 5 takes back the 50 pixels
    // put() adds. A title 20 wide gets column 53, so x = 580, and runs to 780, with equal space on
    // both sides.
    c.col = page_ == kMainPage ? 4 : (136 - test_mode_text_width(title)) / 2 - 5;
    c.put(title);
    const Pages& p = pages();
    // The counters stand above the page's own rows: ten lines from row 2 reach row 11, and the
    // selectable table starts at 13.
    if (page_ == kBookPage) table(c, {10, 2, book_page_ == 1 ? &p.book1 : &p.book2}, false);
    if (page_ != kSwitchPage) table(c, selectable_of(page_), true);
    switch (page_) {
        case kMainPage: table(c, {2, 6, &p.main_info}, false); break;
        case 22: table(c, {10, 11, &p.io_info}, false); break;
        case 24: table(c, {10, 4, &p.sound_info}, false); break;
        case kBookPage: table(c, {2, 18, &p.machine}, false); break;
        case 30: table(c, {10, 3, &p.backup_info}, false); break;
        case 164: table(c, {10, 8, &p.init_info}, false); break;
        case kSwitchPage: table(c, {10, 4, &p.switches}, false); break;
        default: break;
    }
    // table() has moved the position, so it is set anew for the line of key help at the bottom, at
    // x = 70, y = 677.
    c.left = 2;
    c.row = 24;
    c.col = 0;
    c.colour = kWhite;
    if (page_ == kSwitchPage)
        c.put(msgdb("C151_1_53"));
    else if (page_ == 18)
        c.put(msgdb("C151_1_51"));
    else
        c.put(msgdb("C151_1_55") + "\u3000\u3000" + msgdb("C151_1_51"));
    return c;
}

// The test pattern pictures, made on first use while the screen's GPU arena is open (released with it).
const GpuTexture* TestModeScreen::shape(size_t index) {
    if (!shapes_loaded_) {
        shapes_loaded_ = true;
        std::vector<NutFile> files;
        const std::string path = game_root() + "/data_jp/common/Texture/TestMode.nut";
        if (!nut_load_all(path, files)) std::fprintf(stderr, "test mode: %s: not loaded\n", path.c_str());
        for (const NutFile& f : files)
            for (const NutTexture& t : f.textures) shapes_.push_back(make_texture(t));
    }
    // The list is filled once and not changed later, so the pointer stays good while the screen
    // lives. An index past the end gives null.
    return index < shapes_.size() ? &shapes_[index] : nullptr;
}

void TestModeScreen::draw_over(const RenderTarget& target) {
    Overlay& o = overlay();
    // Painted first over the full picture, so nothing behind shows around the text.
    o.rect(0, 0, 1360, 768, kColours[kBlack]);
    if (pattern_ == 209 || pattern_ == 210) {
        o.image(0, 0, 1360, 768, shape(pattern_ == 209 ? 9 : 10), kColours[kWhite]);
    } else if (pattern_ == 211) {
        o.rect(0, 0, 1360, 768, kColours[kWhite]);
    } else if (pattern_ == 212) {
        const GpuTexture* t = shape(14);
        o.image(float(scroll_x1_), 0, 1296, 768, t, kColours[kWhite]);
        o.image(float(scroll_x2_), 0, 1296, 768, t, kColours[kWhite]);
    } else {
        // Binding to a member of the returned console keeps the whole temporary alive for the
        // loop.
        for (const TestModeText& e : console().entries)
            o.text(e.x, e.y - 20, e.text, 20, kColours[std::clamp(e.colour, 0, 5)]);
    }
    o.flush(target);
}

// Constructing this global enters the screen under its name; the lambda makes a fresh one, so
// cursor and page start over.
const FlowScreenRegistrar g_test_mode("test_mode", [] { return std::make_unique<TestModeScreen>(); });

}  // namespace

// Width in console columns: control codes take 0, other codes below 256 take 1, the rest 2. The
// wide space and colon of kColon make 4.
int test_mode_text_width(const std::string& text) {
    int width = 0;
    for (uint32_t c : utf8_codes(text)) width += c < 32 || c == 127 ? 0 : c < 256 ? 1 : 2;
    return width;
}

std::string test_mode_hms(int64_t f) {
    char t[48];
    // Counts 60 frames to a second, so 3600 to a minute and 216000 to an hour. 223260 frames are 1
    // hour, 62 - 60 = 2 minutes and 3721 - 3720 = 1 second, written 1:02:01. Hours are not limited
    // to two digits.
    const long long h = f / 216000, m = f / 3600 - (f / 216000) * 60, s = f / 60 - (f / 3600) * 60;
    std::snprintf(t, sizeof t, "%lld:%02lld:%02lld", h, m, s);
    return t;
}

// Multiplies before dividing and drops the fraction: 1 of 3 gives 33%, so shares may add up to
// less than 100. An empty whole gives 0%.
std::string test_mode_percent(int64_t a, int64_t b) { return std::to_string(b == 0 ? 0 : a * 100 / b) + "%"; }

std::string test_mode_clock(const std::string& d) {
    // Needs twelve characters, two for each part; shorter text gives an empty clock. The cuts fall
    // so that 123456789012 would read 2012/34/56 78:90:12.
    if (d.size() < 12) return {};
    return "20" + d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 2) + " " + d.substr(6, 2) + ":" +
           d.substr(8, 2) + ":" + d.substr(10, 2);
}

bool test_mode_view(const FlowScreen* screen, TestModeView& out) {
    // A null pointer or another kind of screen fails the cast, and `out` is then left untouched.
    const auto* s = dynamic_cast<const TestModeScreen*>(screen);
    if (!s) return false;
    s->view(out);
    return true;
}

}  // namespace vl
