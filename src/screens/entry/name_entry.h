// The name entry ("name_entry" for a new car's driver, "ghost_search_name" for the ghost battle's name
// search): up to five characters from the game's on-screen keyboard of four pages, or typed on the
// computer's keyboard, romaji becoming kana. NameText is the entry's text and conversion without the
// layout, so that its rules can be checked alone.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace vl {

class NameText {
public:
    static constexpr int kMax = 5;
    static constexpr char16_t kSpace = u'\u3000';

    // Page 1 katakana, 2 hiragana, 3 upper-case letters, digits and signs, 4 the same in lower case: 60
    // characters each; null outside 1..4.
    static const char16_t* page(int p);
    // The voiced (or semi-voiced) form of a kana page's cell, U+3000 when there is none.
    static char16_t voiced(int page, int cell, bool semi);
    // The romaji table: romaji to katakana.
    static const std::map<std::string, std::u16string>& romaji_table();

    std::function<void(int)> tone;      // system tones: 31 refused, 33 added, 7 deleted
    std::function<void()> changed;      // the characters changed
    int shown_page = 1;                 // the page the layout shows ("get_character")
    bool typed = false;                 // the last character came from the computer keyboard

    int length() const { return length_; }
    char16_t at(int i) const { return chars_[i]; }
    int cell_of(int i) const { return cells_[i]; }
    int page_of(int i) const { return pages_[i]; }
    const std::string& romaji() const { return romaji_; }
    void drop_romaji_letter() { romaji_.pop_back(); }
    void clear_romaji() { romaji_.clear(); }
    std::string joined() const;
    static std::string utf8(char16_t c);

    // A character from the keyboard grid (cell 100: the space key).
    void add(char16_t ch, int cell, int page);
    // The last character replaced (a voiced mark pressed after it).
    void replace_last(char16_t ch);
    void del();
    void clear();
    // A typed character stored with its cell and page (page 0: the shown page, cell 100).
    void add_typed(char16_t ch, int page, int cell);
    // A typed character, when some page holds it (else, or when full, tone 31).
    void add_typed_checked(char16_t ch);
    // One code point typed on the computer keyboard.
    void type(unsigned code_point);
    void romaji_step();
    void romaji_flush();

private:
    void emit_kana(const std::u16string& kana);
    bool kana_page() const { return shown_page == 1 || shown_page == 2 || shown_page < 1 || shown_page > 4; }
    void play(int t) const {
        if (tone) tone(t);
    }
    void notify() const {
        if (changed) changed();
    }

    char16_t chars_[kMax] = {};
    int cells_[kMax] = {};
    int pages_[kMax] = {};
    int length_ = 0;
    std::string romaji_;
};

}  // namespace vl
