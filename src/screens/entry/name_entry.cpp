/*
 * Lets the player enter a short name from a 60-cell character grid, by pad, mouse or keyboard,
 * either for a new car or to search for a ghost. NameText holds the characters and turns typed
 * romaji and kana into characters the grid offers, reporting sounds and changes through callbacks.
 * NameEntryScreen moves the cursor, queues input until the layout accepts it, and mirrors the text
 * into the layout. Its tick goes through set-up steps, the open entry, the closing animation and,
 * for a new car, the wait for registration, whose result picks the next screen.
 */
#include "screens/entry/name_entry.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "data/lang.h"
#include "data/msgdb.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/net_wait.h"
#include "flow/driver/pointer_targets.h"
#include "flow/server/server_entry.h"
#include "input/menu_input.h"
#include "overlay/overlay.h"
#include "overlay/prompt_draw.h"
#include "overlay/vector_shapes.h"
#include "screens/screen_kit.h"
#include "screens/entry/newcard.h"

namespace vl {

namespace {

constexpr int kToneRefuse = 31, kToneMove = 32, kToneAdd = 33, kToneDelete = 7;
// The full-width underscore stands on the pages, but add_typed_checked leaves it out of the page
// lookup, so it can be picked from the grid and not typed.
constexpr char16_t kUnderscore = u'\uFF3F';
constexpr const char* kVowels = "aiueo";

bool is_vowel(char c) { return c && std::char_traits<char>::find(kVowels, 5, c) != nullptr; }

// Each page holds exactly 60 characters, three rows of 20, so cell n is index n - 1. There is no
// range check here: p must be 1 to 4. Page 4 is page 3 with its first 26 letters replaced by small
// ones.
const std::u16string& page_text(int p) {
    static const std::u16string pages[4] = {
        u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨ゛゜ラリルレロワヲン＿ッァィゥェォャュョ－。",
        u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ゛゜らりるれろわをん＿っぁぃぅぇぉゃゅょ－。",
        u"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ１２３４５６７８９０＜＞＋－＊÷＝；：／＼＿｜・＠！？＆★（）＾◇’",
        [] {
            std::u16string lower = u"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ１２３４５６７８９０＜＞＋－＊÷＝；：／＼＿｜・＠！？＆★（）＾◇’";
            for (int i = 0; i < 26; ++i) lower[i] = static_cast<char16_t>(0xFF41 + i);
            return lower;
        }(),
    };
    return pages[p - 1];
}

}  // namespace

// The checked way to a page: a number outside 1 to 4 gives nullptr, which callers must test.
const char16_t* NameText::page(int p) { return p >= 1 && p <= 4 ? page_text(p).c_str() : nullptr; }

// Finds the marked form of a kana from the page and cell it came from, not from the character.
// Page 1, cell 26 (ハ) gives バ, or パ with semi. kSpace means there is none, which also covers cell
// 100 of the space key and the 0 of an emptied slot.
char16_t NameText::voiced(int page, int cell, bool semi) {
    if ((page != 1 && page != 2) || cell < 1) return kSpace;
    static const std::u16string semi_forms[2] = {u"パピプペポ", u"ぱぴぷぺぽ"};
    // Cells 1..30; U+3000 where a cell has no voiced form.
    static const std::u16string voiced_forms[2] = {
        u"　　ヴ　　ガギグゲゴザジズゼゾダヂヅデド　　　　　バビブベボ",
        u"　　　　　がぎぐげござじずぜぞだぢづでど　　　　　ばびぶべぼ",
    };
    if (semi) return cell >= 26 && cell <= 30 ? semi_forms[page - 1][cell - 26] : kSpace;
    return cell <= 30 ? voiced_forms[page - 1][cell - 1] : kSpace;
}

// The map must stay ordered, because romaji_step looks for longer romaji by walking on from
// upper_bound. Values are katakana; emit_kana changes them to hiragana for page 2.
const std::map<std::string, std::u16string>& NameText::romaji_table() {
    static const std::map<std::string, std::u16string> table = [] {
        static const std::pair<const char*, const char16_t*> pairs[] = {
            {"a", u"ア"}, {"i", u"イ"}, {"u", u"ウ"}, {"e", u"エ"}, {"o", u"オ"}, {"ka", u"カ"}, {"ki", u"キ"},
            {"ku", u"ク"}, {"ke", u"ケ"}, {"ko", u"コ"}, {"ga", u"ガ"}, {"gi", u"ギ"}, {"gu", u"グ"}, {"ge", u"ゲ"},
            {"go", u"ゴ"}, {"sa", u"サ"}, {"si", u"シ"}, {"shi", u"シ"}, {"su", u"ス"}, {"se", u"セ"}, {"so", u"ソ"},
            {"za", u"ザ"}, {"zi", u"ジ"}, {"ji", u"ジ"}, {"zu", u"ズ"}, {"ze", u"ゼ"}, {"zo", u"ゾ"}, {"ta", u"タ"},
            {"ti", u"チ"}, {"chi", u"チ"}, {"tu", u"ツ"}, {"tsu", u"ツ"}, {"te", u"テ"}, {"to", u"ト"}, {"da", u"ダ"},
            {"di", u"ヂ"}, {"du", u"ヅ"}, {"de", u"デ"}, {"do", u"ド"}, {"na", u"ナ"}, {"ni", u"ニ"}, {"nu", u"ヌ"},
            {"ne", u"ネ"}, {"no", u"ノ"}, {"ha", u"ハ"}, {"hi", u"ヒ"}, {"hu", u"フ"}, {"fu", u"フ"}, {"he", u"ヘ"},
            {"ho", u"ホ"}, {"ba", u"バ"}, {"bi", u"ビ"}, {"bu", u"ブ"}, {"be", u"ベ"}, {"bo", u"ボ"}, {"pa", u"パ"},
            {"pi", u"ピ"}, {"pu", u"プ"}, {"pe", u"ペ"}, {"po", u"ポ"}, {"ma", u"マ"}, {"mi", u"ミ"}, {"mu", u"ム"},
            {"me", u"メ"}, {"mo", u"モ"}, {"ya", u"ヤ"}, {"yu", u"ユ"}, {"yo", u"ヨ"}, {"ra", u"ラ"}, {"ri", u"リ"},
            {"ru", u"ル"}, {"re", u"レ"}, {"ro", u"ロ"}, {"la", u"ラ"}, {"li", u"リ"}, {"lu", u"ル"}, {"le", u"レ"},
            {"lo", u"ロ"}, {"wa", u"ワ"}, {"wo", u"ヲ"}, {"wi", u"ウィ"}, {"we", u"ウェ"}, {"va", u"ヴァ"},
            {"vi", u"ヴィ"}, {"vu", u"ヴ"}, {"ve", u"ヴェ"}, {"vo", u"ヴォ"}, {"fa", u"ファ"}, {"fi", u"フィ"},
            {"fe", u"フェ"}, {"fo", u"フォ"}, {"je", u"ジェ"}, {"she", u"シェ"}, {"che", u"チェ"}, {"ti", u"チ"},
            {"xa", u"ァ"}, {"xi", u"ィ"}, {"xu", u"ゥ"}, {"xe", u"ェ"}, {"xo", u"ォ"}, {"xya", u"ャ"}, {"xyu", u"ュ"},
            {"xyo", u"ョ"}, {"xtu", u"ッ"}, {"xtsu", u"ッ"}, {"-", u"－"}, {"nn", u"ン"}, {"n'", u"ン"}, {"xn", u"ン"},
        };
        std::map<std::string, std::u16string> t;
        for (const auto& [romaji, kana] : pairs) t.emplace(romaji, kana);  // a repeated key keeps its first
        return t;
    }();
    return table;
}

// Encodes one 16-bit unit in one to three bytes, so characters above U+FFFF have no place in a
// name. ア (U+30A2) becomes E3 82 A2.
std::string NameText::utf8(char16_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string NameText::joined() const {
    std::string out;
    for (int i = 0; i < length_; ++i) out += utf8(chars_[i]);
    return out;
}

// The cell and page are kept beside the character so that a later mark key can find its voiced
// form. A full name ignores the call without a sound or a change report.
void NameText::add(char16_t ch, int cell, int page) {
    if (length_ >= kMax) return;
    chars_[length_] = ch;
    cells_[length_] = cell;
    pages_[length_] = page;
    ++length_;
    notify();
}

// Cell and page stay those of the base kana, so the marks can be swapped: ハ, then ゛ gives バ, then
// ゜ gives パ.
void NameText::replace_last(char16_t ch) {
    if (length_ == 0) return;
    chars_[length_ - 1] = ch;
    notify();
}

// An empty name still reports a change and plays the tone, so callers need not add a sound of
// their own.
void NameText::del() {
    if (length_ > 0) {
        --length_;
        chars_[length_] = 0;
        cells_[length_] = pages_[length_] = 0;
    }
    notify();
    play(kToneDelete);
}

// Only the length is reset; old characters stay in the arrays, out of reach of code that reads up
// to length_. Unlike del it plays nothing, so the caller sounds the tone.
void NameText::clear() {
    length_ = 0;
    notify();
}

// Page 0 means the character has no grid cell: it is stored as cell 100, the space key, on the
// shown page. The length is tested here as well as in add, or a full name would still sound the
// add tone and set typed.
void NameText::add_typed(char16_t ch, int page, int cell) {
    if (length_ >= kMax) return;
    add(ch, page == 0 ? 100 : cell, page == 0 ? shown_page : page);
    play(kToneAdd);
    typed = true;
}

void NameText::add_typed_checked(char16_t ch) {
    if (length_ >= kMax) {
        play(kToneRefuse);
        return;
    }
    if (ch == kSpace) {
        add_typed(ch, 0, 0);
        return;
    }
    if (ch != kUnderscore) {
        // The first page that has the character wins, so one found on several pages, such as －, is
        // stored with page 1 and its cell there (59).
        for (int p = 1; p <= 4; ++p) {
            const std::u16string& cells = page_text(p);
            for (int c = 0; c < 60; ++c)
                if (cells[c] == ch) {
                    add_typed(ch, p, c + 1);
                    return;
                }
        }
    }
    // Voiced kana are not on the pages themselves, so they are stored under their base cell: バ
    // becomes page 1, cell 26, and the mark keys can still change it.
    for (int p = 1; p <= 2; ++p)
        for (int c = 1; c <= 60; ++c)
            if ((voiced(p, c, false) == ch || voiced(p, c, true) == ch) && ch != kSpace) {
                add_typed(ch, p, c);
                return;
            }
    play(kToneRefuse);
}

// Each kana is added on its own, so "wi" (ウィ) takes two places, and with one place left the second
// is refused. On page 2 katakana move down by 0x60 to hiragana: ア U+30A2 becomes あ U+3042.
void NameText::emit_kana(const std::u16string& kana) {
    for (char16_t ch : kana) {
        if (shown_page == 2 && ch >= 0x30A1 && ch <= 0x30F6) ch = static_cast<char16_t>(ch - 0x60);
        add_typed_checked(ch);
    }
}

// Turns the waiting letters into kana as soon as they can mean only one thing. Every pass that
// goes on drops one letter from the front, and the rest is then looked at again.
void NameText::romaji_step() {
    const auto& table = romaji_table();
    for (int step = 0; step < 16 && !romaji_.empty(); ++step) {
        const std::string& b = romaji_;
        // An n is settled by what follows: "nk" gives ン and leaves "k". Vowels, y, a second n and
        // the apostrophe are left out because they may belong to the same romaji, as in "na" or
        // "nn".
        if (b.size() >= 2 && b[0] == 'n' && !is_vowel(b[1]) && b[1] != 'y' && b[1] != 'n' && b[1] != '\'') {
            emit_kana(u"ン");
            romaji_.erase(0, 1);
            continue;
        }
        // A doubled consonant gives the small ッ and keeps one letter: "tt" leaves "t", so "tta"
        // ends as ッタ.
        if (b.size() >= 2 && b[0] == b[1] && b[0] != 'n' && !is_vowel(b[0]) && b[0] != '-' && b[0] != '\'') {
            emit_kana(u"ッ");
            romaji_.erase(0, 1);
            continue;
        }
        const auto exact = table.find(b);
        bool longer = false;
        // In sorted order the keys that begin with b directly follow it, so the walk can stop at
        // the first one that does not.
        for (auto it = table.upper_bound(b); it != table.end() && it->first.compare(0, b.size(), b) == 0; ++it)
            if (it->first.size() > b.size()) {
                longer = true;
                break;
            }
        if (exact != table.end() && !longer) {
            const std::u16string kana = exact->second;
            romaji_.clear();
            emit_kana(kana);
            return;
        }
        // No romaji is or begins with these letters, so the first is dropped with the refuse tone:
        // a lone "q" goes at once.
        if (exact == table.end() && !longer) {
            play(kToneRefuse);
            romaji_.erase(0, 1);
            continue;
        }
        return;  // a beginning of longer romaji: wait for more letters
    }
}

// Called when no more letters will follow: a lone "n" becomes ン, and other unfinished letters are
// dropped without a sound.
void NameText::romaji_flush() {
    if (romaji_ == "n") emit_kana(u"ン");
    romaji_.clear();
}

void NameText::type(unsigned cp) {
    if (cp == 32) {
        // Settle the letters first, so that "n" and a space give ン before the space. If ン took the
        // last place, the space is ignored.
        romaji_flush();
        if (length_ < kMax) add_typed(kSpace, 0, 0);
        return;
    }
    if (kana_page()) {
        if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
        if ((cp >= 'a' && cp <= 'z') || cp == '-' || cp == '\'') {
            romaji_ += static_cast<char>(cp);
            romaji_step();
            return;
        }
        // Kana that arrive ready-made are moved to the script of the shown page, 0x60 apart: あ
        // typed on page 1 is entered as ア.
        const bool page2 = shown_page == 2;
        if (cp >= 0x30A1 && cp <= 0x30F6) {
            add_typed_checked(static_cast<char16_t>(page2 ? cp - 0x60 : cp));
        } else if (cp >= 0x3041 && cp <= 0x3096) {
            add_typed_checked(static_cast<char16_t>(page2 ? cp : cp + 0x60));
        } else if ((cp >= 0x3097 && cp <= 0x30A0) || (cp >= 0x30F7 && cp <= 0x30FC)) {
            // The marks between and after the two kana ranges pass unchanged and are refused
            // unless a page holds them. Other characters, such as digits, do nothing on a kana
            // page.
            add_typed_checked(static_cast<char16_t>(cp));
        }
        return;
    }
    if (cp >= 33 && cp <= 126) {
        // ASCII moves to its full-width twin: 'A' (0x41) becomes U+FF21. The apostrophe is the
        // exception, because the pages hold U+2019.
        add_typed_checked(cp == '\'' ? u'\u2019' : static_cast<char16_t>(cp + 0xFEE0));
    } else if (cp >= 0xFF01 && cp <= 0xFF5E) {
        add_typed_checked(static_cast<char16_t>(cp));
    }
}

namespace {

// The screen around NameText: the layout's cursor over the 60 cells and the bottom row of keys (100 space,
// 101 delete, 102 clear, 103-106 the layout's own, 107 end), the countdown, and what follows the entry.
class NameEntryScreen : public FlowScreen {
public:
    // The callbacks reach the screen through this, so it must stay at one address. Each change
    // report refreshes the length and the shown characters, which spares the editing code from
    // doing so.
    explicit NameEntryScreen(bool ghost_search) : ghost_search_(ghost_search) {
        text_.tone = [](int t) { menu_tone(t); };
        text_.changed = [this] {
            name_layer_.set("set_frame00", text_.length());
            texts();
        };
    }

    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&name_layer_, &header_, &footer_}); }
    bool has_back() const override { return true; }
    bool wants_text() const override { return close_ < 0 && !done_ && !registering_; }
    // Only queued here; port_input takes the characters in a later tick, once the layout accepts
    // buttons.
    void text_input(unsigned code_point) override { typed_queue_.push_back(code_point); }
    bool mouse(int kind, float x, float y, float wheel) override;
    void offscreen() override { car_view_.render(); }
    void draw_over(const RenderTarget& target) override;

private:
    void open_step(Flow& flow, const FlowInput& in);
    void finish(bool time_up);
    std::string closing(Flow& flow);
    std::string registering(Flow& flow);
    void handle(const FlowInput& in, bool brake, bool gas, bool confirm);
    bool port_input();
    void steer(bool left, bool right, bool up, bool down);
    void select_cell(int row, int column);
    void press();
    void add(char16_t ch);
    void texts();
    char16_t key_char();
    // A page number outside 1 to 4 from the layout counts as page 1.
    int shown_page() const {
        const int p = layer_int(name_layer_, "get_character");
        return p >= 1 && p <= 4 ? p : 1;
    }
    void confirm_typed();

    bool ghost_search_;
    int start_ = 0;
    // -1 while the entry is open, then the step count of the closing.
    int close_ = -1;
    int seconds_ = 99, count_ = 0;
    bool timer_flag_ = false;
    MenuHeader header_;
    MenuFooter footer_;
    MenuLayer name_layer_;
    // Rows 0 to 2 are the grid, where cell_ (1 to 60) counts; row 3 is the key row, where key_
    // (100 to 107) counts. The one not in use keeps its old value. column_ remembers where in the
    // key row the cursor came down.
    int row_ = 0, cell_ = 1, key_ = 100, column_ = 0;
    char16_t last_key_char_ = NameText::kSpace;
    NameText text_;
    std::deque<unsigned> typed_queue_;
    // One entry per step, a bit for each key pressed in it.
    std::deque<int> press_queue_;
    // The last mouse hit, kept until port_input applies it; row -1 means none.
    int hit_row_ = -1, hit_column_ = 0;
    bool hit_press_ = false;
    bool done_ = false, registering_ = false;
    // Used by the search: 1 name confirmed, 2 left by the brake, 3 time up.
    int result_ = 0;
    std::string name_;
    std::shared_ptr<NetCarEntry> answer_;
    FlowCar car_;  // the new car, shown in 3D beside the keyboard
    MenuCar3D car_view_;
};

void NameEntryScreen::enter(Flow& flow) {
    start_ = flow.frame;
    if (!flow.background_shown) flow.background_in();
    if (header_.load(20)) header_.set("out_anime_type", 1.0);
    if (footer_.load(20)) footer_.set("out_anime_type", 1.0);
    name_layer_.load("DRIVE/entry/B072_03_01_NAME_INPUT00", 10);
    const GpuTexture& blank = newcard_clear_tex();
    if (name_layer_.loaded() && blank.width > 0 && !name_layer_.replace_atlas("cmn_car_dummy14.tga", blank))
        std::fprintf(stderr, "flow: %s has no atlas %s\n", name_layer_.name.c_str(), "cmn_car_dummy14.tga");
    if (!ghost_search_) {
        // Copied into a member because the view is opened with a pointer to it. The search opens
        // no car view, so its slot keeps the blank texture.
        car_ = flow.context.new_car;
        if (car_view_.open({&car_}, "data_jp/flash/MOTION/AroundCam01.MED", true, 1360, 768, 0))
            car_view_.put(name_layer_, "cmn_car_dummy14.tga", false);
    }
}

// For keyboard and mouse players, when the program shows its own prompts: a chip telling that the name can
// be typed, and the romaji still waiting to become kana in a box over the keyboard. The [ui] hints switch
// (the footer's glyphs) does not hide them: without them a typed name gives no sign of its romaji.
void NameEntryScreen::draw_over(const RenderTarget& target) {
    if (!menu_input_settings().run || !wants_text()) return;
    const InputDevice device = input_device();
    if (device != InputDevice::keyboard && device != InputDevice::mouse) return;
    if (!layer_flag(name_layer_, "get_scene_flag_in")) return;
    Overlay& o = overlay();
    menu_hint_chip(o, 1340, 340, MenuAction::type, tr("Type the name (romaji for kana)"));
    const std::string& romaji = text_.romaji();
    if (!romaji.empty()) {
        // The box is centred on x = 680 with 12 pixels of space on each side: text 40 wide gives a
        // box 64 wide from x = 648.
        const float w = o.text_width(romaji, 26) + 24, x = 680 - w / 2;
        vd::round_rect(o, x, 318, w, 36, 6, vd::solid(OverlayColor{0.05f, 0.05f, 0.06f, 0.85f}));
        o.text(x + 12, 322, romaji, 26, OverlayColor{1, 0.75f, 0.3f, 1});
    }
    o.flush(target);
}

std::string NameEntryScreen::tick(Flow& flow, const FlowInput& in) {
    const int e = flow.frame - start_;
    std::string next;
    if (e == 1) {
        name_layer_.set("car_select00", 1.0);
        name_layer_.set("sel_select00", cell_);
        name_layer_.set("set_frame00", text_.length());
        name_layer_.set("get_scene_back", 1.0);
        name_layer_.set_text("sub_txt00", msgdb("B072_11_0"));
        texts();
    } else if (e == 3) {
        seconds_ = 99;
        count_ = 0;
        timer_flag_ = false;
        header_.set("time_countdown00", 99.0);
        header_.set("title_txt00", 18.0);
        header_.set("header_bg_color00", 0.0);
        header_.set("header_color00", ghost_search_ ? 2.0 : 0.0);
        if (ghost_search_) {
            header_.set("header_layout_sel00", 1.0);
            header_.set("sub_info00", 2.0);
        }
        static_cast<MenuLayer&>(header_).in();
        footer_.in(ghost_search_ ? 8 : 2, {1, 16, 17, 18});
        name_layer_.in();
    } else if (e > 3) {
        // Must be tested before close_, which stays at 0 or more while the answer is awaited; in
        // the other order closing would register the car again.
        if (registering_)
            next = registering(flow);
        else if (close_ >= 0)
            next = closing(flow);
        else
            open_step(flow, in);
    }
    name_layer_.tick();
    header_.tick();
    footer_.tick();
    car_view_.tick();
    return next;
}

void NameEntryScreen::open_step(Flow&, const FlowInput& in) {
    if (!ghost_search_ && !name_layer_.loaded()) {
        // Without the keyboard nothing can be entered, and with the menu timers off no countdown would end the
        // entry: the car takes the default name at once. (The name search still leaves by the brake.)
        std::fprintf(stderr, "flow: %s did not load: the name entry ends at once\n", name_layer_.name.c_str());
        finish(false);
        return;
    }
    if (menu_countdown_runs(header_, timer_flag_)) ++count_;
    const int left = countdown_left(seconds_, count_);
    header_.set("time_countdown00", left);
    if (ghost_search_) {
        // done_ was set by a press in an earlier step, so an empty search is caught here, before
        // finish could take it.
        if (done_ && text_.joined().empty()) {
            menu_tone(kToneRefuse);  // an empty search name is refused
            done_ = false;
        }
        // With no characters left the brake leaves the search instead of deleting. Once the
        // countdown is at 0 this is off, and the time-up path runs.
        if (left > 0 && key_pressed(in, FlowKey::brake) && text_.length() == 0) {
            menu_tone(kToneBack);
            result_ = 2;
            name_layer_.out();
            header_.out();
            footer_.out();
            close_ = 0;
            return;
        }
    }
    // Tested before the countdown, so a name confirmed just before time ran out still counts as
    // confirmed.
    if (done_) {
        finish(false);
        return;
    }
    if (left == 0) {
        finish(true);
        return;
    }
    const bool buttons = layer_int(name_layer_, "set_button_off") != 0;
    bool brake = key_pressed(in, FlowKey::brake), gas = key_pressed(in, FlowKey::gas),
         confirm = key_pressed(in, FlowKey::confirm), l = key_pressed(in, FlowKey::left),
         r = key_pressed(in, FlowKey::right), u = key_pressed(in, FlowKey::up), d = key_pressed(in, FlowKey::down);
    if (menu_input_settings().run) {
        // Presses made while the layout's buttons are off are replayed, one a step, once they are on.
        const int flags = (brake ? 1 : 0) | (gas ? 2 : 0) | (confirm ? 4 : 0) | (l ? 8 : 0) | (r ? 16 : 0) |
                          (u ? 32 : 0) | (d ? 64 : 0);
        // A press is also queued while older ones wait, even if buttons are on again, so presses
        // keep their order. At most eight steps are held; later ones are lost.
        if (flags && !(buttons && press_queue_.empty()) && press_queue_.size() < 8) press_queue_.push_back(flags);
        if (buttons && !press_queue_.empty()) {
            const int first = press_queue_.front();
            const bool only_own = press_queue_.size() == 1 && first == flags;
            press_queue_.pop_front();
            if (!only_own) {
                brake = first & 1;
                gas = first & 2;
                confirm = first & 4;
                l = first & 8;
                r = first & 16;
                u = first & 32;
                d = first & 64;
            }
        }
    }
    if (!buttons) return;
    // Typed kana and romaji follow this page, so it is read from the layout before the input is
    // handled.
    text_.shown_page = shown_page();
    if (brake) {
        // The brake first takes back a waiting romaji letter and deletes a character only when
        // none is left.
        if (!text_.romaji().empty()) {
            text_.drop_romaji_letter();
        } else {
            text_.del();
            // Once the last typed character is gone, confirm no longer ends the entry.
            text_.typed = text_.typed && text_.length() > 0;
        }
    } else if (text_.typed && confirm) {
        // After typing, confirm ends the entry instead of pressing the key under the cursor.
        confirm_typed();
    } else if (!port_input()) {
        if (gas) {
            press();
            text_.typed = false;
        } else {
            steer(l, r, u, d);
        }
    }
}

// Fixes the result and the name, then starts the closing. The search gets 1 if the end key was
// pressed, otherwise 3; a new car without a name gets the default one.
void NameEntryScreen::finish(bool time_up) {
    menu_tone(kToneDecide);
    if (ghost_search_) result_ = done_ ? 1 : 3;
    name_ = text_.joined();
    if (ghost_search_) {
        std::fprintf(stderr, "flow: B072_3_1 result %d, name %s\n", result_, name_.c_str());
    } else {
        if (name_.empty()) name_ = "ＧＵＥＳＴ";
        std::fprintf(stderr, "flow: name %s%s\n", name_.c_str(), time_up && !done_ ? " (time up)" : "");
    }
    name_layer_.out();
    header_.out();
    footer_.out();
    close_ = 0;
}

std::string NameEntryScreen::closing(Flow& flow) {
    const bool out = layer_flag(name_layer_, "get_scene_flag_out") && layer_flag(header_, "get_scene_flag_out") &&
                     layer_flag(footer_, "get_scene_flag_out");
    // Waits for all three layers to be out, but not without end: a new car moves on after at most
    // 90 waiting steps, the search, counting by two, after 45.
    if (!out && close_ <= 89) {
        close_ += ghost_search_ ? 2 : 1;  // the search's closing test runs twice a step
        return {};
    }
    FlowContext& ctx = flow.context;
    if (ghost_search_) {
        if (result_ == 2) return "ghost_search_way";
        if (result_ == 1) {
            ctx.search_name = name_;
            ctx.ghost_mode = 13;
            return "ghost_list";
        }
        return "ghost_time_up";
    }
    // The name must be in the context before register_new_car is given it. The empty return keeps
    // the screen running while registering waits.
    ctx.new_car_name = name_;
    answer_ = register_new_car(ctx);
    registering_ = true;
    return {};
}

std::string NameEntryScreen::registering(Flow& flow) {
    FlowContext& ctx = flow.context;
    if (!net_wait_window(ctx, 0)) return {};
    std::string next;
    // A missing answer counts as success. The order of the tests below matters: the replaced copy
    // is asked about before error 13, and only errors that match neither lead to guest play.
    if (!answer_ || answer_->error == 0) {
        next = "car_entry";
    } else if (new_car_replaces_copy(ctx)) {
        next = "game_over";
    } else if (answer_->error == 13) {
        next = "double_entry";
    } else {
        next = "mode_select";
        ctx.guest_play = true;
    }
    if (next != "car_entry") std::fprintf(stderr, "flow: car entry not made: %s\n", next.c_str());
    registering_ = false;
    return next;
}

// Records which cell or key lies under the pointer and leaves the change to port_input. Kind 1
// also asks for a press; kind 0 only moves the selection and is reported as handled even off the
// grid.
bool NameEntryScreen::mouse(int kind, float x, float y, float) {
    if (kind != 0 && kind != 1) return false;
    MenuAction action{};
    if (kind == 1 && footer_hit(x, y, action)) return false;  // the footer's own
    FlowPointerMap first;
    if (!first.add(name_layer_, "sel00/key_hit00/hit00", 0) || !first.add(name_layer_, "sel00/key_hit00/hit20", 20))
        return false;
    // The distance between two grid rows. The key row is taken to lie one such distance below the
    // last grid row.
    const float pitch = first.boxes[1].y0 - first.boxes[0].y0;
    char path[40];
    for (int n = 0; n < 60; ++n) {
        FlowPointerMap one;
        std::snprintf(path, sizeof path, "sel00/key_hit00/hit%02d", n);
        if (!one.add(name_layer_, path, n)) continue;
        const FlowPointerMap::Box& b = one.boxes[0];
        int row = -1, column = 0;
        if (x >= b.x0 - 4 && x < b.x1 + 4 && y >= b.y0 - 4 && y < b.y1 + 4) {
            row = n / 20;
            column = n % 20;
        } else if (n >= 40 && x >= b.x0 - 4 && x < b.x1 + 4 && y >= b.y0 + pitch - 4 && y < b.y1 + pitch + 8) {
            // Cells 40 to 59 also stand for the key row below them: a point one pitch under cell
            // 47 gives row 3, column 7, which select_cell turns into key 103.
            row = 3;
            column = n - 40;
        }
        if (row < 0) continue;
        hit_row_ = row;
        hit_column_ = column;
        if (kind == 1) hit_press_ = true;
        return true;
    }
    return kind == 0;
}

bool NameEntryScreen::port_input() {
    if (hit_row_ >= 0) {
        // A bottom-row hit on the key already selected keeps the remembered column.
        const bool same_key = hit_row_ == 3 && row_ == 3 && (hit_column_ < 14 ? 100 + hit_column_ / 2 : 107) == key_;
        select_cell(hit_row_, same_key ? column_ : hit_column_);
        column_ = hit_column_;
        hit_row_ = -1;
    }
    // The hit was applied first, so a click presses the cell under the pointer and not the one
    // selected before.
    if (hit_press_) {
        hit_press_ = false;
        press();
        text_.typed = false;
        return true;
    }
    if (typed_queue_.empty()) return false;
    // All waiting characters go in during one step, and true then keeps the pad keys out of that
    // step.
    while (!typed_queue_.empty()) {
        text_.type(typed_queue_.front());
        typed_queue_.pop_front();
    }
    return true;
}

// Settles waiting romaji, then puts the cursor on the end key so that press sets done_. The entry
// itself ends in the next step.
void NameEntryScreen::confirm_typed() {
    text_.romaji_flush();
    text_.clear_romaji();
    row_ = 3;
    key_ = 107;
    column_ = 16;
    name_layer_.set("sel_select00", 107.0);
    press();
    text_.typed = false;
}

// Left and right walk one loop through the grid and the key row: cell 60, then keys 100 to 107,
// then cell 1. Up and down change rows by column. Left wins over right, and up over down.
void NameEntryScreen::steer(bool left, bool right, bool up, bool down) {
    if (left || right) {
        const int step = left ? -1 : 1;
        menu_tone(kToneMove);
        text_.typed = false;
        if (row_ == 3) {
            key_ += step;
            if (key_ < 100) {
                row_ = 2;
                cell_ = 60;
            } else if (key_ > 107) {
                row_ = 0;
                cell_ = 1;
            } else {
                // Each key covers two columns, so key 103 starts at column 6. The end key covers
                // 14 to 19 and uses 16.
                column_ = key_ == 107 ? 16 : 2 * (key_ - 100);
            }
        } else {
            cell_ += step;
            if (cell_ < 1) {
                row_ = 3;
                key_ = 107;
                column_ = 16;
            } else if (cell_ > 60) {
                row_ = 3;
                key_ = 100;
                column_ = 0;
            } else {
                row_ = (cell_ - 1) / 20;
            }
        }
        name_layer_.set("sel_select00", row_ == 3 ? key_ : cell_);
        texts();
        return;
    }
    if (!up && !down) return;
    text_.typed = false;
    int row = row_, column;
    if (row_ == 3) {
        const int home = key_ == 107 ? 16 : 2 * (key_ - 100);
        // Keeps the column the cursor came down in while it still lies over the key: from column 3
        // down to key 101 and up again returns to column 3, not 2.
        const bool belongs = (column_ < 14 ? 100 + column_ / 2 : 107) == key_;
        column = belongs ? column_ : home;
    } else {
        // Left and right do not update column_ inside the grid, so the column is worked out from
        // the cell.
        column = (cell_ - 1) % 20;
    }
    // Adding 4 keeps the remainder from going negative: up from row 0 gives row 3.
    row = (row + (up ? -1 : 1) + 4) % 4;
    select_cell(row, column);
}

// Row 1, column 4 selects cell 25; row 3, column 15 selects key 107. The tone sounds only when the
// selection changes, so a pointer resting on one cell stays silent.
void NameEntryScreen::select_cell(int row, int column) {
    const int before_row = row_, before_cell = cell_, before_key = key_;
    if (row == 3)
        key_ = column < 14 ? 100 + column / 2 : 107;
    else
        cell_ = row * 20 + column + 1;
    row_ = row;
    column_ = column;
    if (row_ != before_row || cell_ != before_cell || key_ != before_key) {
        menu_tone(kToneMove);
        name_layer_.set("sel_select00", row_ == 3 ? key_ : cell_);
        texts();
    }
}

void NameEntryScreen::press() {
    if (row_ != 3) {
        const int p = layer_int(name_layer_, "get_character");
        const bool kana = p == 1 || p == 2 || p < 1 || p > 4;
        // Cells 39 and 40 are ゛ and ゜. They change the last character if it has such a form;
        // otherwise the mark is added as a character of its own.
        if (kana && text_.length() > 0 && (cell_ == 39 || cell_ == 40)) {
            const int last = text_.length() - 1;
            const char16_t v = NameText::voiced(text_.page_of(last), text_.cell_of(last), cell_ == 40);
            if (v != NameText::kSpace) {
                text_.replace_last(v);
                menu_tone(kToneAdd);
                name_layer_.set("push_accel00", 1.0);
                return;
            }
        }
        if (text_.length() < NameText::kMax) {
            add(key_char());
            menu_tone(kToneAdd);
        }
    } else if (key_ == 100) {
        if (text_.length() < NameText::kMax) add(NameText::kSpace);
        menu_tone(kToneAdd);
    } else if (key_ == 101) {
        text_.del();
    } else if (key_ == 102) {
        text_.clear();
        name_layer_.set("get_scene_back", 1.0);
        menu_tone(kToneDelete);
    } else if (key_ == 107) {
        // Only noted here; open_step acts on it in its next run, where the search may still refuse
        // an empty name.
        done_ = true;
        name_layer_.set("get_scene_back", 0.0);
    } else {
        menu_tone(kToneAdd);
    }
    name_layer_.set("push_accel00", 1.0);
}

// A character from the grid or the space key; the fifth moves the cursor to the end key.
void NameEntryScreen::add(char16_t ch) {
    // The space key is stored as cell 100, for which voiced finds no form.
    text_.add(ch, row_ == 3 ? 100 : cell_, shown_page());
    if (text_.length() < NameText::kMax) return;
    row_ = 3;
    key_ = 107;
    column_ = 16;
    name_layer_.set("sel_select00", 107.0);
    texts();
}

// Also remembers the character, so while the cursor is in the key row the last grid character
// stays on show.
char16_t NameEntryScreen::key_char() {
    if (row_ != 3) {
        const char16_t* cells = NameText::page(shown_page());
        last_key_char_ = cell_ >= 1 && cell_ <= 60 && cells ? cells[cell_ - 1] : NameText::kSpace;
    }
    return last_key_char_;
}

void NameEntryScreen::texts() {
    // Places past the end are written as blanks, or deleted characters would stay on show.
    for (int i = 0; i < NameText::kMax; ++i)
        name_layer_.set_text("text_put_cha0" + std::to_string(i), i < text_.length() ? NameText::utf8(text_.at(i)) : " ");
    name_layer_.set_text("text_key_button00", NameText::utf8(key_char()));
}

}  // namespace

// True makes the ghost name search, false the naming of a new car.
std::unique_ptr<FlowScreen> make_name_entry_screen(bool ghost_search) {
    return std::make_unique<NameEntryScreen>(ghost_search);
}

}  // namespace vl
