// vorlyn's process entry: settles everything the window needs, then hands the main thread to the
// application layer, which calls the start, frame, event and clean-up callbacks until the run ends.
#include "app/app_start.h"
#include "app/developer_outputs.h"
#include "app/entry.h"
#include "app/events.h"
#include "app/frame_loop.h"
#include "platform/window.h"

int main(int argc, char** argv) {
    const vl::AppDescription plan = vl::process_entry(argc, argv);
    vl::window::Desc desc;
    desc.title = plan.title.c_str();
    desc.width = plan.width;
    desc.height = plan.height;
    desc.high_dpi = plan.high_dpi;
    desc.hidden = plan.hidden;
    desc.swap_interval = plan.swap_interval > 0 ? plan.swap_interval : 1;
    desc.vsync_off = plan.vsync_off;
    desc.link_hz = plan.link_hz;
    desc.init = vl::app_init;
    desc.frame = vl::frame;
    desc.cleanup = vl::cleanup;
    desc.event = vl::event;
    const int status = vl::window::run(desc);
    // A developer run whose picture files could not all be written has failed.
    return status != 0 ? status : vl::developer_output_status();
}
