// kova_rire DLL WORKDIR CONFIG_SOURCE [options]: runs one race through the game's own logic module, inputs
// on standard input, the trace stream on standard output, the log on standard error.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "autopilot_feed.h"
#include "exact_math.h"
#include "link.h"
#include "loader.h"
#include "race.h"
#include "runtime.h"
#include "startup.h"

namespace {

char g_stdout_buf[1 << 20];

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "kova_rire: fatal: %s\n", message.c_str());
    std::exit(1);
}

void check_length(const char* arg, const char* what) {
    if (std::strlen(arg) > vl::kova::kPathMax) fatal(std::string(what) + " path too long");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vl::kova;
    if (!parse_args(argc, argv)) {
        print_usage(argv[0]);
        return 2;
    }
    // Every block the module allocates from its very first initialiser on goes into the snapshot.
    if (g_snapshot_path) track_heap_blocks();
    std::signal(SIGPIPE, SIG_IGN);
    read_fill();
    autopilot_configure();
    std::setvbuf(stdout, g_stdout_buf, _IOFBF, sizeof g_stdout_buf);

    check_length(g_dll_arg, "DLL");
    check_length(g_config_arg, "CONFIG_SOURCE");
    char resolved[PATH_MAX];
    if (!::realpath(g_dll_arg, resolved)) fatal("DLL not found");
    const std::string dll = resolved;
    if (!::realpath(g_config_arg, resolved)) fatal("CONFIG_SOURCE not found");
    const std::string config_source = resolved;
    std::string game_dir;
    if (!game_dir_of(dll, game_dir)) fatal("DLL path has no directory");

    std::string work_dir;
    std::string error;
    if (!prepare_workdir(g_workdir_arg, game_dir, work_dir, error)) fatal(error);
    if (!ensure_data_kova(game_dir, work_dir, error)) fatal(error);
    std::vector<uint8_t> config;
    if (!read_config(config_source, config, error)) fatal(error);
    if (!patch_config(config.data(), error)) fatal(error);
    read_mathv();

    Module module;
    if (!load_module(dll.c_str(), module, E, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (::chdir(work_dir.c_str()) != 0) {
        std::fputs("kova_rire: fatal: chdir WORKDIR\n", stderr);
        return 1;
    }
    if (!link_setup(config.data(), module.size, error)) fatal(error);
    run_race(module, config.data());
}
