// The script sweep: every layout movie of a folder played headless for a number of ticks, so that the
// script machine's diagnostics on standard error show which scripts use what the machine lacks.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ui/movie_player.h"

namespace vl {

using as::Value;

namespace {

// A path that is no directory is returned unchecked, so a missing file is reported by the load
// that follows. The extension must match in upper case.
std::vector<std::string> sweep_files(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        files.push_back(path);
        return files;
    }
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
    // An error while advancing ends the walk but keeps the files found so far. A failed check of
    // one entry goes to ec2 and skips just that entry.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (it->is_regular_file(ec2) && it->path().extension() == ".LMD") files.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting lets the output of two sweeps be compared.
    std::sort(files.begin(), files.end());
    return files;
}

// Gives scripts a flash.external.ExternalInterface whose addCallback answers true and drops the
// callback.
void stub_external_interface(as::Vm& vm) {
    auto iface = as::make_object();
    iface->put("addCallback", Value::object(as::make_native(
                                  [](as::Vm&, const Value&, const std::vector<Value>&) { return Value::boolean(true); })));
    auto external = as::make_object();
    external->put("ExternalInterface", Value::object(iface));
    auto flash = as::make_object();
    flash->put("external", Value::object(external));
    vm.global->put("flash", Value::object(flash));
}

}  // namespace

int ui_script_sweep(const std::string& path, int frames) {
    int swept = 0;
    for (const std::string& file : sweep_files(path)) {
        Lmd movie;
        std::string error;
        // A movie that fails to load is reported and left out of the final count, and the sweep
        // goes on; the result stays 0.
        if (!lmd_load(file, movie, error)) {
            std::fprintf(stderr, "sweep: %s: %s\n", file.c_str(), error.c_str());
            continue;
        }
        std::fprintf(stderr, "== %s\n", file.c_str());
        {
            // The player refers to `movie`, so it lives in an inner block and is gone before the
            // movie is.
            UiMovie player(movie);
            // Put in place before start, so that scripts run from there on find it.
            stub_external_interface(player.vm);
            player.start();
            player.vm.global->put("country_version00", Value::number(0));
            for (int i = 0; i < frames; ++i) {
                // Set before the fourth tick, and the second pair before the 151st, so a sweep of
                // 150 frames or fewer never reaches the latter.
                if (i == 3) {
                    player.vm.global->put("get_scene_inout", Value::number(1));
                    player.vm.global->put("get_scene_flag_in", Value::number(0));
                } else if (i == 150) {
                    player.vm.global->put("get_scene_inout", Value::number(2));
                    player.vm.global->put("get_scene_flag_out", Value::number(0));
                }
                player.tick();
            }
        }
        ++swept;
    }
    std::fprintf(stderr, "sweep: %d files, %d frames each\n", swept, frames);
    return 0;
}

}  // namespace vl
