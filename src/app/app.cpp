#include "app/app.h"

#include "base/output_files.h"

namespace vl {

App::App() = default;

// The pace log is the one member that holds an operating-system resource.
App::~App() { output_close(pace_log); }

// Defined together so that one static initialiser builds them in this order, and the exit handlers
// destroy them in the reverse order.
App G;
std::map<std::string, std::vector<int64_t>> g_script_entered;
std::string g_script_label;
LaunchChoice g_launch_cfg;

}  // namespace vl
