// The program's own 2D overlay: so far its notices, which are logged and queued; drawing them (and the
// rest of the immediate-mode toolkit) comes with the overlay subsystem.
#pragma once

#include <string>
#include <vector>

namespace vl {

class Overlay {
public:
    struct Notice {
        std::string text;
        double seconds = 0;  // how long it shows
    };
    // Queues a notice and logs "vorlyn: " + text.
    void notice(const std::string& text, double seconds);
    const std::vector<Notice>& notices() const { return notices_; }

private:
    std::vector<Notice> notices_;
};

// The process-wide overlay.
Overlay& overlay();

}  // namespace vl
