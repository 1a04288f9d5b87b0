#include "flow/driver/menu_header.h"

#include <cstdio>

#include "data/lang.h"
#include "flow/driver/flow.h"
#include "flow/driver/flow_race.h"

namespace vl {

std::vector<std::string> g_news_notices;

namespace {

constexpr int kStepsPerSecond = 60;
constexpr size_t kMaxNotices = 4;
constexpr const char* kNoticeField = "b05108_txt0";

}  // namespace

bool menu_countdown_runs(MenuLayer& layer, bool& paused) {
    const bool run = menu_timers_run();
    if (paused == !run) return run;
    paused = !run;
    layer.set("flg_timer_pause", run ? 0.0 : 1.0);
    return run;
}

void menu_countdown_over_without(const MenuLayer& layout, int& countdown) {
    if (layout.loaded() || menu_timers_run() || countdown <= 0) return;
    countdown = 0;
    std::fprintf(stderr, "flow: %s did not load: time up at once (the menu timers are off)\n", layout.name.c_str());
}

bool MenuHeader::load(int draw_order) {
    if (!MenuLayer::load("DRIVE/CMN_HEADER00", draw_order)) return false;
    set("out_anime_type", 0.0);
    return true;
}

void MenuHeader::in(int title, int background, int colour) {
    set("title_txt00", title);
    set("header_bg_color00", background);
    set("header_color00", colour);
    MenuLayer::in();
}

void MenuHeader::start_countdown(int secs) {
    seconds = secs;
    frames = 0;
    running = true;
    paused = false;
    set("time_countdown00", secs);
}

bool MenuHeader::tick_countdown() {
    if (!running || seconds <= 0) return false;
    if (!menu_countdown_runs(*this, paused)) return false;
    if (frames++ < kStepsPerSecond - 1) return false;
    frames = 0;
    --seconds;
    set("time_countdown00", seconds);
    return seconds == 0;
}

bool MenuFooter::load(int draw_order) {
    if (!MenuLayer::load("DRIVE/CMN_FOOTER00", draw_order)) return false;
    set("out_anime_type", 0.0);
    return true;
}

void MenuFooter::in(int colour, const std::vector<int>& keys) {
    set("footer_color00", colour);
    for (size_t i = 0; i < keys.size(); ++i) set("key_select0" + std::to_string(i), keys[i]);
    MenuLayer::in();
}

void NewsBanner::set_notices(const std::vector<std::string>& notices) {
    g_news_notices.assign(notices.begin(), notices.begin() + std::min(notices.size(), kMaxNotices));
}

bool NewsBanner::load(int draw_order) {
    if (!MenuLayer::load("DRIVE/entry/B051_08_MSGFRAME00", draw_order)) return false;
    if (g_news_notices.empty()) {
        const std::string placeholder = tr("Input your banner message here");
        for (size_t i = 0; i < kMaxNotices; ++i) set_text(kNoticeField + std::to_string(i), placeholder);
        count = 3;
    } else {
        for (size_t i = 0; i < g_news_notices.size(); ++i)
            set_text(kNoticeField + std::to_string(i), g_news_notices[i]);
        count = static_cast<int>(g_news_notices.size());
    }
    return true;
}

void NewsBanner::setup() {
    set("txt_select00", 0.0);
    set("layout_select00", 0.0);
}

void NewsBanner::in() {
    MenuLayer::in();
    frames = 0;
    running = true;
}

void NewsBanner::tick() {
    if (running && ++frames == next) {
        index = (index + 1) % count;
        set("txt_select00", index);
        next += kPeriod;
    }
    MenuLayer::tick();
}

void NewsBanner::out() {
    MenuLayer::out();
    running = false;
}

void set_title_text(MenuLayer& layer, const std::string& field, const std::string& title, const char* blank) {
    const std::vector<std::string> lines = title_lines(title);
    const std::string gap = blank ? blank : "";
    if (lines.size() < 2) {
        layer.set_text(field, lines.empty() ? std::string() : lines[0]);
        layer.set_text(field + "_00", gap);
        layer.set_text(field + "_01", gap);
    } else {
        layer.set_text(field, gap);
        layer.set_text(field + "_00", lines[0]);
        layer.set_text(field + "_01", lines[1]);
    }
}

}  // namespace vl
