// The name entry's text: romaji to kana, typed kana and letters by page, voiced marks, and the five
// character limit, with the tones each step plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/entry/name_entry.h"

namespace vl {
namespace {

struct Typist {
    NameText text;
    std::vector<int> tones;
    explicit Typist(int page = 1) {
        text.shown_page = page;
        text.tone = [this](int t) { tones.push_back(t); };
    }
    Typist& type(const std::u32string& s) {
        for (char32_t c : s) text.type(static_cast<unsigned>(c));
        return *this;
    }
    int refusals() const {
        int n = 0;
        for (int t : tones) n += t == 31;
        return n;
    }
};

TEST(NameText, RomajiBecomesKana) {
    const struct {
        const char32_t* typed;
        int page;
        const char* name;
        int refusals;
    } cases[] = {
        {U"kya", 1, "ヤ", 1},        // no key starts with "ky": the k is dropped
        {U"kixya", 1, "キャ", 0},
        {U"kka", 1, "ッカ", 0},
        {U"nka", 1, "ンカ", 0},
        {U"n ", 1, "ン\u3000", 0},
        {U"nn", 1, "ン", 0},
        {U"n", 1, "", 0},            // waits for more
        {U"shi-", 1, "シ－", 0},
        {U"KA", 1, "カ", 0},
        {U"ka", 2, "か", 0},
        {U"カ", 2, "か", 0},         // typed katakana on the hiragana page
        {U"か", 1, "カ", 0},
        {U"AB'", 3, "ＡＢ’", 0},
        {U"ab", 4, "ａｂ", 0},
        {U"ｚ", 3, "ｚ", 0},
    };
    for (const auto& c : cases) {
        Typist t(c.page);
        t.type(c.typed);
        EXPECT_EQ(t.text.joined(), c.name) << "page " << c.page;
        EXPECT_EQ(t.refusals(), c.refusals) << c.name;
    }
}

TEST(NameText, TheSixthCharacterIsRefused) {
    Typist t;
    t.type(U"aiueo");
    ASSERT_EQ(t.text.length(), 5);
    t.tones.clear();
    t.type(U"ka");
    EXPECT_EQ(t.text.joined(), "アイウエオ");
    EXPECT_EQ(t.tones, (std::vector<int>{31}));

    NameText grid;
    for (int i = 0; i < 6; ++i) grid.add(u'ア', 1, 1);
    EXPECT_EQ(grid.length(), 5) << "the grid adds nothing past five";
}

TEST(NameText, VoicedMarksAndPages) {
    EXPECT_EQ(NameText::voiced(1, 6, false), u'ガ');
    EXPECT_EQ(NameText::voiced(1, 3, false), u'ヴ');
    EXPECT_EQ(NameText::voiced(2, 3, false), NameText::kSpace) << "no voiced う on the hiragana page";
    EXPECT_EQ(NameText::voiced(1, 26, true), u'パ');
    EXPECT_EQ(NameText::voiced(1, 1, false), NameText::kSpace) << "ア has none: the mark is added itself";
    EXPECT_EQ(NameText::voiced(3, 6, false), NameText::kSpace);
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(std::u16string(NameText::page(p)).size(), 60u) << p;
    EXPECT_EQ(NameText::page(1)[38], u'゛');
    EXPECT_EQ(NameText::page(1)[39], u'゜');
    EXPECT_EQ(NameText::page(4)[0], u'ａ');
    EXPECT_EQ(NameText::romaji_table().size(), 108u) << "109 pairs, \"ti\" twice";

    Typist t;
    t.type(U"ガ");  // a voiced form is found through its plain cell
    EXPECT_EQ(t.text.page_of(0), 1);
    EXPECT_EQ(t.text.cell_of(0), 6);
    t.text.shown_page = 3;
    t.type(U"A");
    EXPECT_EQ(t.text.joined(), "ガＡ");
    EXPECT_EQ(t.text.page_of(1), 3);
    t.text.shown_page = 1;
    t.type(U"\u4E00★");  // code points no rule takes are ignored on a kana page
    EXPECT_EQ(t.text.length(), 2);
}

}  // namespace
}  // namespace vl
