/*
 * Turns the open tab of the settings panel into a fresh list of rows, each holding its translated
 * texts and closures that read or write AppOptions. items() picks the tab's function, which
 * appends rows through the builders here; the stepped number builders work out position-to-value
 * mappings and end in add_range. The reset row runs the same getters against a default AppOptions
 * to find the positions to go back to. Facts from higher layers come through one shared glue
 * object, which has to be filled before the rows that copy its pointers are built.
 */
#include "overlay/settings_items.h"

#include <cmath>
#include <cstdio>

#include "data/lang.h"
#include "data/packs.h"

namespace vl {

// Hands out a reference to one object built on the first call, so whatever is written through it
// is seen by later callers.
SettingsItemsGlue& settings_items_glue() {
    static SettingsItemsGlue glue;
    return glue;
}

namespace settings_rows {

// step must be above zero, since the loop ends only because v grows, and lo should be a multiple
// of step, since the rounding moves values onto multiples. steps_of(90, 540, 15) gives 31 values.
std::vector<double> steps_of(double lo, double hi, double step) {
    std::vector<double> out;
    // The 1 % slack keeps hi itself despite the drift of the repeated addition; storing whole multiples
    // of step removes that drift from the values.
    const double limit = std::fma(step, 0.01, hi);
    for (double v = lo; v <= limit; v += step) out.push_back(std::round(v / step) * step);
    return out;
}

std::string wxh(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// The strict comparison gives a tie to the earlier step, and starting at index 1 means an empty
// list is never indexed. With steps of 0.05, a stored 0.07 reads as the step 0.05; a value past
// either end reads as that end.
int nearest_step(const std::vector<double>& steps, double value) {
    int best = 0;
    for (size_t i = 1; i < steps.size(); ++i)
        if (std::fabs(steps[i] - value) < std::fabs(steps[best] - value)) best = int(i);
    return best;
}

// An installed pack wins; has_english is looked at only when there is none.
std::string pack_status(const std::string& language, bool has_english) {
    if (const GamePack* pack = game_pack_for_language(language))
        return pack->version.empty() ? tr("installed") : tr("version $1", {pack->version});
    return has_english ? tr("not needed (this data has English)") : tr("not installed");
}

// Texts are translated here, when the row is built, so a language change reaches them with the
// next build. Callers whose choices are already in their final words pass an empty list and set
// rows.back().choices afterwards.
void add_choice(Rows& rows, std::string id, std::string_view label_tr, const std::vector<std::string>& choices_tr,
                std::string_view help_tr, Getter get, Setter set, bool deferred) {
    Item it;
    it.kind = Item::Kind::Choice;
    it.id = std::move(id);
    it.label = tr(label_tr);
    it.help = tr(help_tr);
    for (const std::string& choice_tr : choices_tr) it.choices.push_back(tr(choice_tr));
    it.get = std::move(get);
    it.set = std::move(set);
    it.deferred = deferred;
    rows.push_back(std::move(it));
}

// count is the number of positions, so get and set work with 0..count-1.
void add_range(Rows& rows, std::string id, std::string_view label_tr, int count, int segments,
               std::string_view help_tr, Getter get, Setter set, Formatter format) {
    Item it;
    it.kind = Item::Kind::Range;
    it.id = std::move(id);
    it.label = tr(label_tr);
    it.help = tr(help_tr);
    it.count = count;
    it.segments = segments;
    it.get = std::move(get);
    it.set = std::move(set);
    it.format = std::move(format);
    rows.push_back(std::move(it));
}

// label and help must arrive already translated, unlike in the choice and range builders; this
// lets a caller insert values such as a folder path first.
void add_action(Rows& rows, std::string id, std::string label, std::string help, std::function<void()> action) {
    Item it;
    it.kind = Item::Kind::Action;
    it.id = std::move(id);
    it.label = std::move(label);
    it.help = std::move(help);
    it.action = std::move(action);
    rows.push_back(std::move(it));
}

// The value is a snapshot taken at build time, with no getter behind it.
void add_info(Rows& rows, std::string id, std::string_view label_tr, std::string value, std::string_view help_tr) {
    Item it;
    it.kind = Item::Kind::Info;
    it.id = std::move(id);
    it.label = tr(label_tr);
    it.help = tr(help_tr);
    it.value = std::move(value);
    rows.push_back(std::move(it));
}

void add_text(Rows& rows, std::string id, std::string_view label_tr, std::string_view placeholder_tr,
              std::string help, TextField::Kind kind, uint64_t max_len,
              std::function<std::string(const AppOptions&)> get_text,
              std::function<std::string(AppOptions&, const std::string&)> set_text) {
    Item it;
    it.kind = Item::Kind::Text;
    it.id = std::move(id);
    it.label = tr(label_tr);
    it.placeholder = tr(placeholder_tr);
    it.help = std::move(help);
    it.text_kind = kind;
    it.max_len = max_len;
    it.get_text = std::move(get_text);
    it.set_text = std::move(set_text);
    rows.push_back(std::move(it));
}

// The reversed mapping i -> count-1-i is its own inverse, so get and set share it. With 20 steps
// from 0.05 to 1, a field of 0.05 is step 0 and position 19, and position 0 stores 1. format is
// kept as a bare pointer, so it must outlive the row, and it must take exactly one double.
void add_float_steps(Rows& rows, std::string id, std::string_view label_tr, std::vector<double> steps,
                     bool reversed, std::string_view help_tr, std::function<float&(AppOptions&)> field,
                     const char* format, double scale) {
    const int count = int(steps.size());
    // The getter and the format only read the field; the accessor is shared with the setter.
    auto get = [steps, reversed, field, count](const AppOptions& o) {
        const int n = nearest_step(steps, field(const_cast<AppOptions&>(o)));
        return reversed ? count - 1 - n : n;
    };
    auto set = [steps, reversed, field, count](AppOptions& o, int i) {
        // Positions outside the list are ignored, which also covers an empty list.
        if (i < 0 || i >= count) return;
        field(o) = float(steps[size_t(reversed ? count - 1 - i : i)]);
    };
    auto fmt = [field, format, scale](const AppOptions& o) {
        char buf[64];
        // The text shows the field itself, not its nearest step. scale affects only this text: 0.4
        // with scale 100 reads as 40.
        std::snprintf(buf, sizeof buf, format, scale * double(field(const_cast<AppOptions&>(o))));
        return std::string(buf);
    };
    add_range(rows, std::move(id), label_tr, count, 20, help_tr, get, set, fmt);
}

// The steps should be whole numbers, because storing one as int32_t drops any fraction.
void add_percent_steps(Rows& rows, std::string id, std::string_view label_tr, std::vector<double> steps,
                       std::string_view help_tr, std::function<int32_t&(AppOptions&)> field) {
    const int count = int(steps.size());
    auto get = [steps, field](const AppOptions& o) {
        return nearest_step(steps, double(field(const_cast<AppOptions&>(o))));
    };
    auto set = [steps, field, count](AppOptions& o, int i) {
        if (i >= 0 && i < count) field(o) = int32_t(steps[size_t(i)]);
    };
    auto fmt = [field](const AppOptions& o) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f%%", double(field(const_cast<AppOptions&>(o))));
        return std::string(buf);
    };
    add_range(rows, std::move(id), label_tr, count, 20, help_tr, get, set, fmt);
}

namespace {

// Every row of the current tab back to its default value through the panel's own change (so display rows
// stay pending and each change is logged), then what the rows do not reach: the cabinet volumes on the
// AUDIO tab, the drive feel and every binding on the CONTROLS tab.
void reset_tab(SettingsPanel& panel) {
    if (!panel.rire) return;
    const AppOptions d;
    // The list is built once before the first change, so changes made in the loop cannot alter
    // what is being walked.
    const Rows rows = panel.items();
    for (const Item& row : rows) {
        if ((row.kind != Item::Kind::Choice && row.kind != Item::Kind::Range) || !row.get) continue;
        const int v = row.get(d);
        // A deferred row is compared with the pending copy, so a choice that has not been applied
        // yet is put back too.
        const int c = row.get(row.deferred ? panel.edit : *panel.rire);
        if (v != c) panel.change(row, v);
    }
    // The cabinet volume rows ignore the options handed to their getters, so the loop above always
    // finds them equal and never changes them; they are written here instead.
    SettingsItemsGlue& glue = settings_items_glue();
    if (panel.tab == SettingsPanel::Tab::Audio) {
        if (glue.game_volume) *glue.game_volume = 10;
        if (glue.attract_volume) *glue.attract_volume = 10;
    }
    // Whole structs are replaced because some rows show only part of what they write: the pedal
    // row reads gas_rise alone, so a different brake_rise would pass unnoticed. These writes
    // bypass panel.change, hence the call to the apply hook.
    if (panel.tab == SettingsPanel::Tab::Controls) {
        AppOptions& live = *panel.rire;
        live.feel = DriveFeel{};
        live.keys = default_key_bindings();
        live.pad = default_pad_bindings();
        live.wheel = default_wheel_bindings();
        if (panel.hooks_.apply) panel.hooks_.apply();
    }
    panel.status = tr("this tab is back to the defaults");
    std::fprintf(stderr, "settings: %s reset to the defaults\n", settings_tab_name(panel.tab));
}

}  // namespace

// The row keeps a pointer to the panel, so the panel must outlive it. The tab that gets reset is
// the one open when the action runs.
void add_reset(Rows& rows, std::string id, SettingsPanel& panel) {
    SettingsPanel* p = &panel;
    add_action(rows, std::move(id), tr("Reset to Defaults"), tr("This tab's settings back to their defaults."),
               [p] { reset_tab(*p); });
}

}  // namespace settings_rows

std::vector<SettingsPanel::Item> SettingsPanel::items() const {
    std::vector<Item> rows;
    // Without options there are no rows; the tab functions rely on this, as controller_row reads
    // through rire unchecked.
    if (!rire) return rows;
    // Action rows (reset, import, bindings) act on the panel itself; items() only builds them.
    SettingsPanel& self = const_cast<SettingsPanel&>(*this);
    switch (tab) {
        case Tab::Display: settings_rows::display_rows(self, rows); break;
        case Tab::Audio: settings_rows::audio_rows(self, rows); break;
        case Tab::Game: settings_rows::game_rows(self, rows); break;
        case Tab::Controls: settings_rows::controls_rows(self, rows); break;
        case Tab::System: settings_rows::system_rows(self, rows); break;
        default: break;
    }
    return rows;
}

}  // namespace vl
