// The window while the program waits on its logic host program (its start, a step, the race's inputs given
// again when it takes a race over, its exit): the logic client waits in slices and calls the wait hook between
// them, and in a paced picture of the frame loop each call is a picture of its own (which the program's picture
// count does not count: the key script and the shots name a wait's pictures by the wait, "wait_step+40"). The
// last picture shown stays in the window with a sign of the wait over it, the window's events are read, the
// run's quit gate goes on, and a window close or a quit ends the wait; so, once the sign is up, does the pause
// key of a play (or the controller's menu button). Every other event is kept for the picture after the wait.
// A wait that a close or a quit left ends the race as one whose logic stopped, and the card is saved before the
// program ends. Main thread only.
#pragma once

#include "gpu/render_target.h"
#include "platform/window.h"

namespace vl {

// Hands the logic client the wait hook (start-up) and takes it back (shut-down).
void install_helper_wait();
void remove_helper_wait();

// The paced picture whose waits show pictures, for as long as it lives; at its end a race whose wait a close
// or a quit left is ended and the card saved.
class HelperWaitPicture {
public:
    explicit HelperWaitPicture(bool shows);
    ~HelperWaitPicture();
    HelperWaitPicture(const HelperWaitPicture&) = delete;
    HelperWaitPicture& operator=(const HelperWaitPicture&) = delete;
};

// While a wait shows its pictures, the event entry hands every event here first: true, and nothing else sees it.
bool helper_wait_event(const window::Event& e);

// Notes the picture that went to the window (what a wait shows under its sign).
void helper_wait_shown(const RenderTarget& picture);

}  // namespace vl
