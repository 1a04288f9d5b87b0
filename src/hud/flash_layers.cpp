#include "hud/flash_layers.h"

#include <limits>

namespace vl {

FlashInOut::~FlashInOut() {
    movie.reset();  // before the renderer: the movie reads the renderer's loaded file
}

bool FlashInOut::load(const std::string& path) {
    if (!renderer.load(path)) return false;
    movie = std::make_unique<UiMovie>(renderer.movie);
    movie->start();
    set("country_version00", 0);
    return true;
}

void FlashInOut::set(const std::string& name, double value) {
    if (movie) movie->vm.global->put(name, as::Value::number(value));
}

double FlashInOut::get(const std::string& name) const {
    const as::Value* v = movie ? movie->vm.global->find(name) : nullptr;
    return v ? as::to_number(*v) : std::numeric_limits<double>::quiet_NaN();
}

void FlashInOut::in() {
    if (get("get_scene_inout") != 1) in_pending = 1;
    shown = true;
    going_out = false;
}

void FlashInOut::out() {
    if (get("get_scene_inout") != 2) out_pending = 1;
    going_out = true;
    shown = false;
}

int FlashInOut::step() {
    if (!movie) return 0;
    int written = 0;
    if (in_pending) {
        in_pending = 0;
        set("get_scene_inout", 1);
        written = 1;
    }
    if (out_pending) {
        out_pending = 0;
        set("get_scene_inout", 2);
        written = 2;
    }
    movie->tick();
    return written;
}

bool FlashInOut::out_done() const { return !out_pending && get("get_scene_flag_out") == 1; }

void FlashInOut::draw(const RenderTarget& target) {
    if (!movie) return;
    if (!shown && (!going_out || out_done())) return;
    draws.clear();
    movie->collect(true, draws);
    renderer.draw_items(target, draws, false, true);
}

void FlashInOut::reset() {
    in_pending = out_pending = 0;
    shown = going_out = false;
    set("get_scene_inout", 0);
}

}  // namespace vl
