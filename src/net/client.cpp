#include "net/client.h"

#include <mutex>

namespace vl::net {

namespace {

struct Settings {
    std::mutex mutex;  // read by request threads once those exist
    Config config;
};

Settings& settings() {
    static Settings* s = new Settings;  // never destroyed: background requests may outlive main's statics
    return *s;
}

}  // namespace

void configure(const Config& config) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = config;
}

bool enabled() {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    return !s.config.server.empty();
}

Config config() {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.config;
}

}  // namespace vl::net
