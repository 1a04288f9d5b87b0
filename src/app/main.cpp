// vorlyn's process entry.
#include <cstdio>
#include <string>

#include "config/config.h"

int main(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::string explicit_config;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--config") explicit_config = argv[i + 1];
    vl::AppConfig config;
    std::string error;
    if (!vl::config_load(explicit_config, config, error)) {
        std::fprintf(stderr, "vorlyn: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "vorlyn: config %s\n", config.file.empty() ? "(none)" : config.file.c_str());
    for (const std::string& w : config.warnings) std::fprintf(stderr, "vorlyn: %s\n", w.c_str());
    return 0;
}
