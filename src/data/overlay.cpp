#include "data/overlay.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "data/files.h"
#include "data/folders.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// What one activation publishes; never changed once published, never freed.
struct PackOverlay {
    std::vector<GamePack> packs;
    std::unordered_map<std::string, std::string> files;             // key -> pack file
    std::unordered_map<std::string, std::vector<std::string>> dirs;  // directory key -> names placed in it
};

std::atomic<const PackOverlay*> g_active{nullptr};
std::atomic<uint32_t> g_gen{0};

// Superseded overlays stay reachable here: readers may still be looking at them.
std::vector<const PackOverlay*>& retired() {
    static auto* r = new std::vector<const PackOverlay*>;
    return *r;
}

void lower_in_place(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The key of a path relative to the game root or a pack folder: '/' separators, ASCII lower case,
// normalised when it holds "./" or "//", no leading '/'.
std::string norm_key(std::string_view rel) {
    std::string k(rel);
    for (char& c : k) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (k.find("./") != std::string::npos || k.find("//") != std::string::npos) {
        k = fs::path(k).lexically_normal().generic_string();
        lower_in_place(k);
    }
    const size_t lead = k.find_first_not_of('/');
    k.erase(0, lead == std::string::npos ? k.size() : lead);
    return k;
}

// The key of a full path under the game root; empty when the path is not under it.
std::string key_of(const std::string& path) {
    const std::string root = game_root();
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return {};
    size_t at = root.size();
    if (root.back() != '/' && root.back() != '\\') {
        if (path[at] != '/' && path[at] != '\\') return {};
        ++at;
    }
    return norm_key(std::string_view(path).substr(at));
}

void map_tree(PackOverlay& o, const GamePack& pack, const char* sub) {
    std::error_code ec;
    const fs::path tree = fs::path(pack.dir) / sub;
    if (!fs::is_directory(tree, ec)) return;
    const fs::path base = fs::canonical(pack.dir, ec);
    if (ec) return;
    // Directory links are not entered; a walk error ends this tree, keeping what was mapped.
    for (fs::recursive_directory_iterator it(tree, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe)) continue;  // follows links to files
        const fs::path real = fs::canonical(it->path(), fe);
        if (fe) continue;
        const std::string rel = real.lexically_relative(base).generic_string();
        if (rel.empty()) continue;
        o.files[norm_key(rel)] = it->path().string();
        const size_t slash = rel.rfind('/');
        const std::string dir_key = norm_key(slash == std::string::npos ? std::string() : rel.substr(0, slash));
        const std::string name = rel.substr(slash == std::string::npos ? 0 : slash + 1);
        auto& names = o.dirs[dir_key];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
}

}  // namespace

std::vector<std::string> use_game_packs(const std::vector<std::string>& ids) {
    auto* next = new PackOverlay;
    std::vector<std::string> unusable;
    for (const std::string& id : ids) {
        const GamePack* found = nullptr;
        for (const GamePack& p : installed_game_packs(false))
            if (p.id == id && p.error.empty()) {
                found = &p;
                break;
            }
        if (found)
            next->packs.push_back(*found);
        else
            unusable.push_back(id);
    }
    for (const GamePack& pack : next->packs) {
        map_tree(*next, pack, "data");
        map_tree(*next, pack, "data_jp");
        std::fprintf(stderr, "vorlyn: using the pack %s (%s)\n", pack.id.c_str(), pack.dir.c_str());
    }
    for (const std::string& id : unusable)
        std::fprintf(stderr, "vorlyn: the pack %s is not installed or cannot be used (looked in the packs folders)\n",
                     id.c_str());
    const PackOverlay* old = g_active.load(std::memory_order_acquire);
    static const std::unordered_map<std::string, std::string> kNone;
    const bool changed = next->files != (old ? old->files : kNone);
    const PackOverlay* publish = next;
    if (next->packs.empty()) {
        delete next;  // never published
        publish = nullptr;
    }
    g_active.store(publish, std::memory_order_release);
    if (old) retired().push_back(old);
    if (changed) {
        drop_file_caches();
        g_gen.fetch_add(1);
    }
    return unusable;
}

std::string game_file(const std::string& path) {
    const PackOverlay* o = g_active.load(std::memory_order_acquire);
    if (!o) return path;
    const std::string key = key_of(path);
    if (key.empty()) return path;
    auto it = o->files.find(key);
    return it == o->files.end() ? path : it->second;
}

bool game_file_exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(game_file(path), ec);
}

std::vector<std::string> game_dir_names(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    const PackOverlay* o = g_active.load(std::memory_order_acquire);
    if (!o) return names;
    std::string key = key_of(dir + "/x");
    if (key.size() < 2) return names;
    key.resize(key.size() - 2);
    auto it = o->dirs.find(key);
    if (it == o->dirs.end()) return names;
    std::unordered_set<std::string> seen;
    for (std::string n : names) {
        lower_in_place(n);
        seen.insert(std::move(n));
    }
    for (const std::string& n : it->second) {
        std::string l = n;
        lower_in_place(l);
        if (seen.insert(std::move(l)).second) names.push_back(n);
    }
    return names;
}

std::vector<GamePack> active_game_packs() {
    const PackOverlay* o = g_active.load(std::memory_order_acquire);
    return o ? o->packs : std::vector<GamePack>{};
}

uint32_t game_files_generation() { return g_gen.load(); }

}  // namespace vl
