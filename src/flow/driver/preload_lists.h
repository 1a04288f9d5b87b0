// The layout movies each screen shows, and the screens (or "race:" HUD sets) that usually follow it, so
// that the flow reads them ahead on the worker pool.
#pragma once

#include <string>
#include <vector>

namespace vl {

struct FlowPreload {
    const char* name;
    std::vector<const char*> movies;  // layout names without ".LMD"
    std::vector<const char*> next;    // screen or "race:" entry names
};

// The entry of a screen name (byte for byte), or null.
const FlowPreload* preload_of(const std::string& name);
// The layout's file in the game folder.
std::string lmd_path(const std::string& layout);
// The files of the name's movies, then (with_next) those of its next entries, one level deep, each once.
std::vector<std::string> preload_paths(const std::string& name, bool with_next);

}  // namespace vl
