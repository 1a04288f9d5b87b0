/*
 * Runs the settings panel as a small state machine over two sets of options: rire, the live ones,
 * and edit, a working copy for display settings that wait for Apply. Rows are rebuilt by items()
 * whenever they are needed and change one set or the other through their own getters and setters.
 * Applying saves a copy in before_apply and asks whether to keep the result; tick reverts it when
 * time runs out. setup must come before open, and tick must keep running for the countdown and the
 * language-pack import.
 */
#include "overlay/settings_panel.h"

#include <algorithm>
#include <cstdio>

#include "data/folders.h"
#include "data/lang.h"
#include "platform/desktop.h"

namespace vl {

namespace {

// The panel whose text is being edited. begin_edit sets it; end_edit and the destructor clear it
// only if it still names their own panel, so one panel cannot end another's editing.
SettingsPanel* g_text_editor = nullptr;

// Order must follow the values of SettingsPanel::Tab, which index this array.
const char* kTabNames[] = {tr_mark("DISPLAY"), tr_mark("AUDIO"), tr_mark("CONTROLS"), tr_mark("GAME"),
                           tr_mark("SYSTEM")};

// A Range keeps its number of positions in count, other kinds in their list of choices. Rows
// without choices give 0.
int choice_count(const SettingsPanel::Item& item) {
    return item.kind == SettingsPanel::Item::Kind::Range ? item.count : static_cast<int>(item.choices.size());
}

// For n of 0 std::clamp would get an upper bound below the lower one, which is undefined, hence
// the early 0.
int clamp_value(int v, int n) { return n < 2 ? 0 : std::clamp(v, 0, n - 1); }

}  // namespace

// The 5 here has to grow with kTabNames, or a new tab would be called "?".
const char* settings_tab_name(SettingsPanel::Tab tab) {
    const int i = static_cast<int>(tab);
    return i >= 0 && i < 5 ? kTabNames[i] : "?";
}

// The set of options that Apply transfers and Revert restores. A further option that waits for
// Apply needs a line here, or it would stay in edit without reaching the live options.
void copy_display_options(AppOptions& dst, const AppOptions& src) {
    dst.fullscreen = src.fullscreen;
    dst.fullscreen_mode = src.fullscreen_mode;
    dst.window_size = src.window_size;
    dst.vsync = src.vsync;
    dst.render_scale = src.render_scale;
    dst.render_res_text = src.render_res_text;
    dst.msaa = src.msaa;
}

std::string trim_sp(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// One shared object, built at the first call, so it can be filled in during start-up whatever the
// order of static objects.
SettingsPanelGlue& settings_panel_glue() {
    static SettingsPanelGlue glue;
    return glue;
}

// ---------------------------------------------------------------------------------------------------------
// Life of a panel.

SettingsPanel::SettingsPanel(const SettingsPanel& o) { *this = o; }

// Written by hand because editor.text points into edit_text: a plain member copy would leave the
// new panel editing the source's text. The price is that each new member needs its own line here.
SettingsPanel& SettingsPanel::operator=(const SettingsPanel& o) {
    if (this == &o) return *this;
    import_state = o.import_state;
    rire = o.rire;
    edit = o.edit;
    before_apply = o.before_apply;
    hooks_ = o.hooks_;
    is_open = o.is_open;
    tab = o.tab;
    sel = o.sel;
    first = o.first;
    mode = o.mode;
    choice = o.choice;
    list_id = o.list_id;
    countdown = o.countdown;
    close_after_keep = o.close_after_keep;
    after_leave = o.after_leave;
    seen_w = o.seen_w;
    seen_h = o.seen_h;
    hover = o.hover;
    mouse_x = o.mouse_x;
    mouse_y = o.mouse_y;
    standalone = o.standalone;
    status = o.status;
    edit_id = o.edit_id;
    edit_text = o.edit_text;
    editor = o.editor;
    dragging = o.dragging;
    // The editor edits its own panel's text, never the source's.
    if (editor.text) editor.text = &edit_text;
    return *this;
}

SettingsPanel::~SettingsPanel() {
    if (g_text_editor == this) g_text_editor = nullptr;
}

// The options are borrowed and must outlive the panel; the hooks are copied. Until rire is set,
// open does nothing.
void SettingsPanel::setup(AppOptions* options, const Hooks& hooks) {
    rire = options;
    hooks_ = hooks;
}

// By their use below, 0 goes with a changed value, 1 with opening or confirming, 2 with backing
// out and 3 with a refusal.
void SettingsPanel::cue(int c) const {
    if (hooks_.sound) hooks_.sound(c);
}

// Searches from the end, so of two rows with the same id the later one is found. -1 means the row
// is not in the current tab.
int SettingsPanel::find_row(const std::vector<Item>& rows, const std::string& id) {
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i)
        if (rows[i].id == id) return i;
    return -1;
}

void SettingsPanel::open(Tab t) {
    if (!rire) return;
    is_open = true;
    tab = t;
    sel = 0;
    first = 0;
    status.clear();
    mode = Mode::Browse;
    hover = -1;
    close_after_keep = false;
    // Starts the working copy from the live options, so nothing is pending and choices left over
    // from an earlier visit are gone.
    edit = *rire;
    // Remembered so that tick can tell when the window size changes from elsewhere.
    seen_w = rire->window_size.width;
    seen_h = rire->window_size.height;
    std::fprintf(stderr, "settings: open (%s)\n", settings_tab_name(t));
}

void SettingsPanel::close() {
    if (!is_open) return;
    after_leave = nullptr;  // closed from outside: the way out asked for no longer follows
    if (mode == Mode::KeepQuestion) {
        // Read before keep, which clears the flag. With it set, keep(false) closes the panel
        // through close_then, and going on here would save twice.
        const bool closes_itself = close_after_keep;
        keep(false);
        if (closes_itself) return;
    }
    // Unfinished typing is dropped, not committed.
    if (mode == Mode::TextEdit) end_edit(false);
    is_open = false;
    mode = Mode::Browse;
    // Saving comes last, after an unanswered display change has been reverted, so the file does
    // not receive settings nobody confirmed.
    if (hooks_.save) hooks_.save();
    if (settings_panel_glue().test_settings_save) settings_panel_glue().test_settings_save();
    std::fprintf(stderr, "settings: closed\n");
}

// ---------------------------------------------------------------------------------------------------------
// Values.

bool SettingsPanel::has_pending() const {
    if (!rire) return false;
    // Compares on a copy, so neither the live options nor edit are touched.
    AppOptions v = *rire;
    copy_display_options(v, edit);
    const AppOptions& l = *rire;
    return v.fullscreen != l.fullscreen || v.fullscreen_mode != l.fullscreen_mode ||
           v.window_size.width != l.window_size.width || v.window_size.height != l.window_size.height ||
           v.render_scale != l.render_scale || v.msaa != l.msaa || v.vsync != l.vsync;
}

// Compares positions, not raw values: msaa 0 and 1 both read as Off and do not count as a change.
bool SettingsPanel::item_pending(const Item& item) const {
    return rire && item.deferred && item.get && item.get(edit) != item.get(*rire);
}

// A chosen size wins; otherwise the window's present pixels are asked for, and 0 by 0 means
// unknown.
WinSize SettingsPanel::view_window_size() const {
    if (edit.window_size.width > 0) return edit.window_size;
    const auto& px = settings_panel_glue().window_pixels;
    return px ? px() : WinSize{0, 0};
}

// Tells how the selected row is operated: 0 no such row, 1 changed by steps, 2 activated, 3
// neither.
int SettingsPanel::row_kind() const {
    const std::vector<Item> rows = items();
    if (sel < 0 || sel >= static_cast<int>(rows.size())) return 0;
    switch (rows[sel].kind) {
        case Item::Kind::Choice:
        case Item::Kind::Range: return 1;
        case Item::Kind::Action:
        case Item::Kind::Text: return 2;
        default: return 3;
    }
}

// With no rows sel becomes 0, which is still out of range, so users of sel check it against the
// row count as well.
void SettingsPanel::clamp_sel() {
    const int n = static_cast<int>(items().size());
    sel = std::min(std::max(sel, 0), std::max(n - 1, 0));
}

// The one place where a position is written: deferred rows go to edit and wait, others go to the
// live options and are applied at once.
void SettingsPanel::change(const Item& item, int value) {
    if (!item.set || !rire) return;
    const int v = clamp_value(value, choice_count(item));
    if (item.deferred) {
        item.set(edit, v);
    } else {
        item.set(*rire, v);
        if (hooks_.apply) hooks_.apply();
    }
    // Read back after the set, so the log shows what the setter really stored.
    const AppOptions& o = options_of(item);
    std::string text;
    if (item.kind == Item::Kind::Range) {
        text = item.format ? item.format(o) : std::to_string(v);
    } else if (!item.choices.empty()) {
        const int i = clamp_value(item.get ? item.get(o) : v, static_cast<int>(item.choices.size()));
        text = item.choices[i];
    }
    const char* suffix = "";
    // A deferred row set back to its live value is no longer pending, and the log says so.
    if (item.deferred) suffix = item_pending(item) ? " (pending)" : " (as in use)";
    std::fprintf(stderr, "settings: %s = %s%s\n", item.id.c_str(), text.c_str(), suffix);
    if (item.restart) status = tr("Takes effect after restart.");
}

void SettingsPanel::step(int delta) {
    if (!rire) return;
    const std::vector<Item> rows = items();
    if (sel < 0 || sel >= static_cast<int>(rows.size())) return;
    const Item& row = rows[sel];
    if ((row.kind != Item::Kind::Choice && row.kind != Item::Kind::Range) || !row.get) return;
    const int n = choice_count(row);
    const int cur = row.get(options_of(row));
    // Values stop at the ends and do not wrap: position 2 of 3 plus 1 stays 2, which sounds the
    // refusal and skips change.
    const int v = clamp_value(cur + delta, n);
    if (v == cur) {
        cue(3);
        return;
    }
    change(row, v);
    cue(0);
}

void SettingsPanel::activate() {
    if (!rire) return;
    const std::vector<Item> rows = items();
    if (sel < 0 || sel >= static_cast<int>(rows.size())) return;
    const Item& row = rows[sel];
    switch (row.kind) {
        case Item::Kind::Text: begin_edit(row); break;
        case Item::Kind::Action:
            // Where the panel gives way to the action, pending changes are asked about first, as Escape does.
            if (row.leaves && standalone && has_pending()) {
                std::fprintf(stderr, "settings: %s\n", row.id.c_str());
                // The action is handed over, not run: it follows only once the question ends in
                // closing the panel.
                ask_leave(row.action);
                break;
            }
            cue(1);
            std::fprintf(stderr, "settings: %s\n", row.id.c_str());
            // rows belongs to this call, so the action stays alive even if it closes the panel or
            // changes its rows.
            if (row.action) row.action();
            break;
        case Item::Kind::Choice:
            // Up to three choices are changed by stepping alone; longer ones open a list. The row
            // is remembered by id because the rows are rebuilt.
            if (row.choices.size() > 3) {
                mode = Mode::ChoiceList;
                list_id = row.id;
                choice = row.get ? row.get(options_of(row)) : 0;
                cue(1);
            }
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Apply, keep or revert, and leaving.

void SettingsPanel::apply_pending() {
    if (!has_pending()) return;
    // Must come before the copy, as it is what Revert goes back to.
    before_apply = *rire;
    copy_display_options(*rire, edit);
    // Without this, tick would take the newly applied size for a resize from outside.
    seen_w = rire->window_size.width;
    seen_h = rire->window_size.height;
    if (hooks_.apply) hooks_.apply();
    mode = Mode::KeepQuestion;
    choice = 1;
    countdown = kKeepSeconds;
    cue(1);
    std::fprintf(stderr, "settings: apply (keep or revert in %.0f s)\n", kKeepSeconds);
}

// Ends the question. A revert restores only the display options, so changes that acted at once are
// not undone. Either way edit then equals the live options.
void SettingsPanel::keep(bool k) {
    mode = Mode::Browse;
    if (rire) {
        if (k) {
            status = tr("display settings kept");
            std::fprintf(stderr, "settings: keep\n");
        } else {
            copy_display_options(*rire, before_apply);
            seen_w = rire->window_size.width;
            seen_h = rire->window_size.height;
            if (hooks_.apply) hooks_.apply();
            status = tr("display settings reverted");
            std::fprintf(stderr, "settings: revert\n");
        }
        edit = *rire;
    }
    if (close_after_keep) {
        close_after_keep = false;
        close_then();
    }
}

void SettingsPanel::ask_leave(std::function<void()> then) {
    mode = Mode::LeaveQuestion;
    choice = 0;
    after_leave = std::move(then);
    cue(1);
    std::fprintf(stderr, "settings: pending changes: apply, discard or cancel?\n");
}

// after_leave is moved out first because close() clears it. The follow-up runs last, when the
// panel is closed and saved.
void SettingsPanel::close_then() {
    std::function<void()> then = std::move(after_leave);
    after_leave = nullptr;
    close();
    if (then) then();
}

// 0 applies, 1 discards, anything else returns to the panel and forgets the follow-up.
void SettingsPanel::leave(int answer) {
    mode = Mode::Browse;
    if (answer == 0) {
        // Closing waits for the keep question: keep sees this flag after the answer or the timeout
        // and then calls close_then.
        close_after_keep = true;
        apply_pending();
        // Nothing to apply after all: no question will close the panel.
        if (mode != Mode::KeepQuestion) {
            close_after_keep = false;
            close_then();
        }
    } else if (answer == 1) {
        if (rire) edit = *rire;
        std::fprintf(stderr, "settings: discard\n");
        cue(2);
        close_then();
    } else {
        after_leave = nullptr;
        cue(2);
    }
}

void SettingsPanel::tick(double dt) {
    // Polled before the check for an open panel, so an import goes on after the panel is closed.
    if (import_state != 0) poll_import();
    if (!is_open || !rire) return;
    const WinSize live = rire->window_size;
    if (live.width != seen_w || live.height != seen_h) {
        const WinSize old{seen_w, seen_h};
        // Sizes that still equal the old one follow the window. After a resize from 1280x720 to
        // 1400x800 an untouched edit moves along, while a pending 1920x1080 stays; before_apply
        // follows likewise, so a revert does not undo the resize.
        if (edit.window_size == old) edit.window_size = live;
        if (before_apply.window_size == old) before_apply.window_size = live;
        seen_w = live.width;
        seen_h = live.height;
    }
    if (mode == Mode::KeepQuestion) {
        countdown -= dt;
        if (countdown <= 0) {
            std::fprintf(stderr, "settings: no answer in %.0f s\n", kKeepSeconds);
            keep(false);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Text editing.

void SettingsPanel::begin_edit(const Item& item) {
    if (!rire) return;
    mode = Mode::TextEdit;
    edit_id = item.id;
    dragging = false;
    edit_text = item.get_text ? item.get_text(*rire) : std::string();
    // Clears selection and cursor left from the last edit before the field is tied to this panel's
    // text.
    editor = TextField{};
    editor.text = &edit_text;
    editor.kind = item.text_kind;
    editor.max_chars = item.max_len;
    editor.select_all();
    g_text_editor = this;
    cue(1);
    std::fprintf(stderr, "settings: %s: editing \"%s\"\n", edit_id.c_str(), edit_text.c_str());
}

// Commits or drops the typed text. The row is looked up again by id; if it is gone, a commit ends
// like a cancel.
void SettingsPanel::end_edit(bool commit) {
    if (mode != Mode::TextEdit) return;
    const std::vector<Item> rows = items();
    const int i = find_row(rows, edit_id);
    if (commit && i >= 0 && rows[i].set_text && rire) {
        const Item& row = rows[i];
        const std::string t = trim_sp(edit_text);
        const std::string before = row.get_text ? row.get_text(*rire) : std::string();
        const std::string err = row.set_text(*rire, t);
        if (!err.empty()) {
            status = err;
            cue(3);
            std::fprintf(stderr, "settings: %s: \"%s\" refused: %s\n", edit_id.c_str(), t.c_str(), err.c_str());
            // Leaves the mode at TextEdit, so the text stays open for correction.
            return;
        }
        if (hooks_.apply) hooks_.apply();
        // Read back because a setter may change the text: an emptied port comes back as 50765. The
        // restart note therefore depends on the stored value, not on what was typed.
        const std::string after = row.get_text ? row.get_text(*rire) : t;
        std::fprintf(stderr, "settings: %s = \"%s\"%s\n", edit_id.c_str(), after.c_str(),
                     after == before ? " (unchanged)" : "");
        if (row.restart && after != before) status = tr("Takes effect after restart.");
    } else {
        std::fprintf(stderr, "settings: %s: edit cancelled\n", edit_id.c_str());
    }
    mode = Mode::Browse;
    dragging = false;
    editor.pressed = false;
    if (g_text_editor == this) g_text_editor = nullptr;
    cue(commit ? 1 : 2);
}

// ---------------------------------------------------------------------------------------------------------
// Language-pack import.

void SettingsPanel::start_import() {
    // import_state is 0 idle, 1 waiting for the file dialog, 2 installing. A second request during
    // either is ignored.
    if (import_state != 0) return;
    const auto& win = settings_panel_glue().app_window;
    if (open_file_dialog(tr("Import Language Pack"), tr("Choose a vorlyn language pack (.zip)."),
                         tr("vorlyn language pack"), "zip", win ? win() : nullptr)) {
        import_state = 1;
        status = tr("Choose the language pack's .zip in the dialog.");
    } else {
        status = tr("No file dialog here: put the pack's .zip into $1 and start vorlyn again.",
                    {user_dir() + "/packs"});
        cue(3);
    }
}

void SettingsPanel::poll_import() {
    const SettingsPanelGlue& glue = settings_panel_glue();
    if (import_state == 1) {
        std::string path;
        const int r = file_dialog_poll(path);
        // 0 means the dialog is still open, a negative result that it ended without a file;
        // otherwise path is set.
        if (r == 0) return;
        if (r < 0) {
            import_state = 0;
            status = tr("No file chosen.");
            cue(2);
            return;
        }
        if (glue.import_start && glue.import_start(path)) {
            import_state = 2;
            const size_t slash = path.find_last_of('/');
            status = tr("Installing $1 ...", {slash == std::string::npos ? path : path.substr(slash + 1)});
        } else {
            import_state = 0;
            status = tr("Another language pack is being installed.");
            cue(3);
            return;
        }
    }
    // Not an else branch: an install started just above is polled in the same call.
    if (import_state == 2) {
        bool ok = false;
        std::string message;
        if (!glue.import_poll || !glue.import_poll(ok, message)) return;
        import_state = 0;
        status = message;
        cue(ok ? 1 : 3);
    }
}

// ---------------------------------------------------------------------------------------------------------

SettingsPanel& settings_panel() {
    static SettingsPanel panel;
    return panel;
}

// Null while no panel has text editing under way, so callers must check it.
SettingsPanel* settings_text_editor() { return g_text_editor; }

}  // namespace vl
