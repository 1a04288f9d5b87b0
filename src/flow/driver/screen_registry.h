// Menu screens and the registry that makes them by name. Each screen's source file registers a factory under
// its name while static objects are constructed; the flow asks for a screen whenever a tick names the next
// one. A name nobody registered yields a stub screen, so a flow can be walked before all its screens exist.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/driver/flow_input.h"
#include "input/menu_input.h"

namespace vl {

class Flow;
class MenuLayer;
class MoviePlane;
struct FlowPointerMap;
struct RenderTarget;

// The flow's own commands: never registered as screens.
extern const char* const kFlowRace;
extern const char* const kFlowRaceCut;
extern const char* const kFlowPostRace;

// One extra input glyph of the footer (the text already translated).
struct FooterExtra {
    MenuAction action{};
    std::string text;
};

class FlowScreen {
public:
    virtual ~FlowScreen() = default;
    // Called once right after the screen became current.
    virtual void enter(Flow&) {}
    // One menu step; the name of the next screen, empty to stay.
    virtual std::string tick(Flow& flow, const FlowInput& in) = 0;
    // Appends the screen's layers and movie planes drawn this picture.
    virtual void layers(std::vector<MenuLayer*>&) {}
    virtual void movies(std::vector<MoviePlane*>&) {}
    // Off-screen passes, before the menu picture is drawn.
    virtual void offscreen() {}
    // Called once before the screen is destroyed.
    virtual void leave(Flow&) {}
    // Drawn on top of all layers and movies.
    virtual void draw_over(const RenderTarget&) {}
    // Covers the whole picture: the common background and network icon are not drawn.
    virtual bool opaque() const { return false; }
    // Escape counts as back.
    virtual bool has_back() const { return false; }
    // 0 none, 1 vertical lists (up/down act as left/right), 2 down and tab right act as view.
    virtual int up_down() const { return 0; }
    // A pointer event the screen takes itself.
    virtual bool mouse(int, float, float, float) { return false; }
    // The screen fills the pointer map itself.
    virtual bool pointer(FlowPointerMap&) { return false; }
    virtual void footer_extras(std::vector<FooterExtra>&) {}
    // The screen takes typed text (letters are then kept from navigation).
    virtual bool wants_text() const { return false; }
    virtual void text_input(unsigned) {}
};

using FlowScreenFactory = std::function<std::unique_ptr<FlowScreen>()>;

// Registers a screen factory at namespace scope of the screen's source file; a later registration of the
// same name wins (the duplicate is logged).
struct FlowScreenRegistrar {
    FlowScreenRegistrar(const char* name, FlowScreenFactory make);
};

// The registered screen, or a stub holding the name; `found` (when given) tells which.
std::unique_ptr<FlowScreen> make_flow_screen(const std::string& name, bool* found = nullptr);
// Every registered name, in ascending byte order.
std::vector<std::string> flow_screen_ids();

// The stand-in for a screen nobody registered: waits for gas, then goes back to "attract" or, with
// VL_FLOW_STUB_RACE ("kind:value,..." with kinds "ta" and "story"), starts the next listed race.
class StubScreen : public FlowScreen {
public:
    explicit StubScreen(std::string name) : name_(std::move(name)) {}
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// The races the stub screens have started so far (which VL_FLOW_STUB_RACE entry comes next).
int& stub_race_counter();

}  // namespace vl
