// The AUDIO tab (the port's sound levels, the cabinet's two test-mode volumes, muting in the background)
// and the GAME tab (language and packs, prompts, menu timers, region, free play). Every row acts at once.
#include <algorithm>

#include "data/folders.h"
#include "data/lang.h"
#include "data/msgdb.h"
#include "data/region.h"
#include "ui/lang_packs.h"
#include "overlay/settings_items.h"

namespace vl::settings_rows {
namespace {

// One of the port's sound levels: position p stands for 5p percent.
void level_row(Rows& rows, const char* id, const char* label_tr, const char* help_tr, int32_t AppOptions::*field) {
    // Positions 0..20 cover 0..100%. Division rounds down, so a stored 47 sits at position 9 while
    // the text still says 47%, and anything above 100 stays at 20. Values from -1 to -4 already
    // divide to 0; the test against -4 catches those from -5 down, which would give a negative
    // position.
    add_range(
        rows, id, label_tr, 21, 20, help_tr,
        [field](const AppOptions& o) { return o.*field < -4 ? 0 : std::min(o.*field / 5, 20); },
        [field](AppOptions& o, int p) { o.*field = 5 * p; },
        [field](const AppOptions& o) { return std::to_string(o.*field) + "%"; });
}

// A cabinet volume of the operator's test settings (0..15); the options handed in play no part.
void cabinet_volume_row(Rows& rows, const char* id, const char* label_tr, const char* help_tr, int* volume) {
    // Shared by the getter and the text so both agree. The pointer is followed on every call, so a
    // volume changed elsewhere shows without rebuilding the row; with no pointer both read 10.
    auto read = [volume] { return volume ? *volume : 10; };
    add_range(
        rows, id, label_tr, 16, 15, help_tr, [read](const AppOptions&) { return read(); },
        [volume](AppOptions&, int p) {
            // With no volume behind the row a change is dropped. The clamp keeps the stored number
            // within the 16 positions.
            if (volume) *volume = std::clamp(p, 0, 15);
        },
        [read](const AppOptions&) { return std::to_string(read()); });
}

// The pointer to member lets one builder serve any bool directly in AppOptions; position 0 is
// false and 1 is true.
void switch_row(Rows& rows, const char* id, const char* label_tr, const char* help_tr, bool AppOptions::*field) {
    add_choice(
        rows, id, label_tr, {"Off", "On"}, help_tr, [field](const AppOptions& o) { return o.*field ? 1 : 0; },
        [field](AppOptions& o, int i) { o.*field = i != 0; }, false);
}

void language_row(Rows& rows) {
    // English can come from its pack or from the message data itself, while Chinese counts as
    // present only with its pack.
    const bool english = lang_pack_installed(kUiEnglish) || msgdb_has_english();
    const bool chinese = lang_pack_installed(kUiChinese);
    // Kept between calls only so that the text the row hands out has one home; rebuilt on every call.
    static std::string help;
    help = tr("The texts' language. The menus already on the screen change at the next screen.");
    // At most one warning is added: the Chinese one appears only when English is available.
    if (!english)
        help += " " + tr("English needs the English pack (in the packs folder): without it the game's texts stay "
                         "Japanese.");
    else if (!chinese)
        help += " " + tr("Without the Chinese pack the words in the pictures stay Japanese.");
    // The Chinese call passes false because the \"not needed\" answer speaks only of English in
    // the data.
    help += " " + tr("Language packs: English $1, Chinese $2.",
                     {pack_status("en", msgdb_has_english()), pack_status("zh-CN", false)});
    // The order English, Japanese, Chinese is fixed by both closures: position 1 stores \"ja\", 2
    // stores \"zh-CN\" and the rest \"en\". A missing pack changes only the label, so the language
    // can still be chosen.
    add_choice(
        rows, "game.language", "Language",
        {english ? "English" : "English (no pack)", "日本語", chinese ? "简体中文" : "简体中文 (no pack)"}, "",
        [](const AppOptions& o) {
            // A language text that does not parse reads as position 0.
            UiLang lang = kUiEnglish;
            if (!ui_lang_parse(o.language, lang)) return 0;
            return lang == kUiJapanese ? 1 : lang == kUiChinese ? 2 : 0;
        },
        [](AppOptions& o, int i) { o.language = i == 1 ? "ja" : i == 2 ? "zh-CN" : "en"; }, false);
    // The help was assembled from translated pieces, so it is set on the finished row instead of
    // passing through tr a second time.
    rows.back().help = help;
}

void region_row(Rows& rows) {
    // Both closures below keep a reference to this list, so region_specs() must return one that
    // outlives the rows.
    const std::vector<std::string>& values = region_specs();
    std::vector<std::string> labels;
    labels.reserve(values.size());
    // Labels follow the order of values, because one position indexes both lists.
    for (const std::string& v : values) labels.push_back(region_label(v));
    add_choice(
        rows, "game.region", "Region", {},
        "Where this cabinet is: the registered region the name plates and the number plates show for the cars "
        "made here and the offline card's cars (a server's cars keep the region the server has). Auto: this "
        "computer's country (Tokyo for Japan, OCR for a country the game does not list).",
        [&values](const AppOptions& o) {
            // A stored region that is not in the list reads as the first entry; the stored text
            // stays as it is until a choice is made.
            const auto it = std::find(values.begin(), values.end(), o.region);
            return it == values.end() ? 0 : int(it - values.begin());
        },
        [&values](AppOptions& o, int i) {
            if (i >= 0 && size_t(i) < values.size()) o.region = values[size_t(i)];
        },
        false);
    // The labels come ready from region_label, so they are placed here and skip the translation in
    // add_choice.
    rows.back().choices = std::move(labels);
}

}  // namespace

void audio_rows(SettingsPanel& panel, Rows& rows) {
    level_row(rows, "audio.master", "Master Volume", "The port's output level. Applies at once.", &AppOptions::volume);
    level_row(rows, "audio.bgm", "Music", "The music's level against the rest.", &AppOptions::bgm);
    level_row(rows, "audio.se", "Sound Effects", "The menus' and the race HUD's sounds (the engine keeps its level).",
              &AppOptions::se);
    level_row(rows, "audio.engine", "Engine", "Every car's engine in a race: yours, the rivals' and the traffic's.",
              &AppOptions::engine);
    level_row(rows, "audio.car_se", "Car Effects",
              "Your car's tyres, brakes, wall scrapes, crashes, blow-off valve, backfire and the rotary's rev beep.",
              &AppOptions::car_se);
    // The volume pointers are copied into the rows below, so a glue filled later takes effect only
    // when the rows are built again.
    const SettingsItemsGlue& glue = settings_items_glue();
    cabinet_volume_row(rows, "audio.game", "Game Volume",
                       "The cabinet's GAME volume (test mode SOUND TEST, 0..15, factory 10): menus and races.",
                       glue.game_volume);
    cabinet_volume_row(rows, "audio.attract", "Attract Volume",
                       "The cabinet's ATTRACT volume (0..15, factory 10): the attract loop before a card is read.",
                       glue.attract_volume);
    switch_row(rows, "audio.mute_unfocused", "Mute In Background",
               "Silence while the game's window is not the active one.", &AppOptions::mute_unfocused);
    add_reset(rows, "audio.reset", panel);
}

void game_rows(SettingsPanel& panel, Rows& rows) {
    language_row(rows);
    SettingsPanel* p = &panel;
    // The folder is put in place of $1 before the row is made, since add_action takes finished
    // texts.
    add_action(rows, "game.import_pack", tr("Import Language Pack..."),
               tr("Choose a language pack (.zip) to install into $1. An older pack of the same language there is "
                  "replaced. A pack for the language in use shows from the next screen.",
                  {user_dir() + "/packs"}),
               [p] { p->start_import(); });
    switch_row(rows, "game.hints", "Control Prompts",
               "Show the keyboard keys / controller buttons in place of the arcade's wheel and pedal icons.",
               &AppOptions::hints);
    // The position is cast straight to and from GlyphStyle, so these choices must stay in the
    // order of its values, and a new style needs both a choice here and a higher upper bound in
    // the clamp. Stored text that does not parse reads as Auto.
    add_choice(
        rows, "game.glyphs", "Button Prompts", {"Auto", "Xbox", "PlayStation", "Nintendo Switch", "Keyboard"},
        "Which buttons the prompts show: the controller in use, or always one kind.",
        [](const AppOptions& o) {
            GlyphStyle style = GlyphStyle::automatic;
            return parse_glyph_style(o.glyphs, style) ? int(style) : 0;
        },
        [](AppOptions& o, int i) { o.glyphs = glyph_style_name(GlyphStyle(std::clamp(i, 0, 4))); }, false);
    // Only the exact text \"off\" reads as Off; anything else counts as Arcade.
    add_choice(
        rows, "game.menu_timers", "Menu Timers", {"Arcade", "Off"},
        "Arcade: the menus' TIME counts down as on the cabinet (the car select, the story select, the name entry "
        "...). Off: those countdowns stand still and the menus wait for you. Races keep their time.",
        [](const AppOptions& o) { return o.menu_timers == "off" ? 1 : 0; },
        [](AppOptions& o, int i) { o.menu_timers = i == 1 ? "off" : "arcade"; }, false);
    region_row(rows);
    const bool* free_play = settings_items_glue().free_play;
    // The words are chosen once, when the row is built, from the setting at that moment.
    add_info(rows, "game.free_play", "Free Play", !free_play || *free_play ? tr("On") : tr("Off"),
             "The port has no coins: every game is free (test mode).");
    add_reset(rows, "game.reset", panel);
}

}  // namespace vl::settings_rows
