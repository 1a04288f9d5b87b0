#include "data/overlay.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "data/files.h"
#include "data/folders.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// Hashes keys given as any text type, so that lookups need no string of their own.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The file map frozen for lookups: open addressing over a power-of-two slot array, each slot pointing
// into one text arena that holds the key followed by the pack file's path. A lookup reads one slot and
// one stretch of the arena.
class FlatFileMap {
public:
    template <class Map>
    explicit FlatFileMap(const Map& files) {
        size_t n = 16;
        while (n < files.size() * 2) n *= 2;
        slots_.resize(n);
        mask_ = n - 1;
        for (const auto& [key, value] : files) {
            const uint64_t h = KeyHash{}(key);
            Slot s{static_cast<uint32_t>(h >> 32) | 1u, static_cast<uint32_t>(arena_.size()),
                   static_cast<uint32_t>(key.size()), static_cast<uint32_t>(value.size())};
            arena_ += key;
            arena_ += value;
            size_t i = h & mask_;
            while (slots_[i].tag) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }
    // The pack file for the key, or null.
    bool find(std::string_view key, std::string& out) const {
        const uint64_t h = KeyHash{}(key);
        const uint32_t tag = static_cast<uint32_t>(h >> 32) | 1u;
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.tag) return false;
            if (s.tag == tag && s.key_len == key.size() && arena_.compare(s.at, s.key_len, key) == 0) {
                out.assign(arena_, s.at + s.key_len, s.value_len);
                return true;
            }
        }
    }

private:
    struct Slot {
        uint32_t tag = 0;  // high hash bits with the low bit set; 0 marks an empty slot
        uint32_t at = 0;
        uint32_t key_len = 0;
        uint32_t value_len = 0;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    std::string arena_;
};

// What one activation publishes; never changed once published, never freed.
struct PackOverlay {
    std::vector<GamePack> packs;
    std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> files;  // key -> pack file
    std::unordered_map<std::string, std::vector<std::string>> dirs;  // directory key -> names placed in it
    std::unique_ptr<const FlatFileMap> lookup;                      // files, frozen for game_file
};

std::atomic<const PackOverlay*> g_active{nullptr};
std::atomic<uint32_t> g_gen{0};

// Superseded overlays stay reachable here: readers may still be looking at them.
std::vector<const PackOverlay*>& retired() {
    static auto* r = new std::vector<const PackOverlay*>;
    return *r;
}

// The key of a path relative to the game root or a pack folder: '/' separators, ASCII lower case,
// normalised when it holds "./" or "//", no leading '/'. Written into out, whose room is reused.
void norm_key_into(std::string& out, std::string_view rel) {
    out.assign(rel);
    bool odd = false;  // "./" or "//" seen
    char prev = 0;
    for (char& c : out) {
        if (c == '\\') c = '/';
        else c = ascii_lower(c);
        if (c == '/' && (prev == '.' || prev == '/')) odd = true;
        prev = c;
    }
    if (odd) {
        out = fs::path(out).lexically_normal().generic_string();
        out = ascii_lower(std::move(out));
    }
    const size_t lead = out.find_first_not_of('/');
    out.erase(0, lead == std::string::npos ? out.size() : lead);
}

std::string norm_key(std::string_view rel) {
    std::string k;
    norm_key_into(k, rel);
    return k;
}

// The key of a full path under the game root into out; false when the path is not under it.
bool key_of(const std::string& path, std::string& out) {
    const std::string root = game_root();
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    size_t at = root.size();
    if (root.back() != '/' && root.back() != '\\') {
        if (path[at] != '/' && path[at] != '\\') return false;
        ++at;
    }
    norm_key_into(out, std::string_view(path).substr(at));
    return !out.empty();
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
    next->lookup = std::make_unique<const FlatFileMap>(next->files);
    const PackOverlay* old = g_active.load(std::memory_order_acquire);
    static const decltype(PackOverlay::files) kNone;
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
    thread_local std::string key;  // reused: a lookup allocates nothing but its result
    if (!key_of(path, key)) return path;
    std::string mapped;
    return o->lookup->find(key, mapped) ? mapped : path;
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
    std::string key;
    if (!key_of(dir + "/x", key) || key.size() < 2) return names;
    key.resize(key.size() - 2);
    auto it = o->dirs.find(key);
    if (it == o->dirs.end()) return names;
    std::unordered_set<std::string> seen;
    for (const std::string& n : names) seen.insert(ascii_lower(n));
    for (const std::string& n : it->second)
        if (seen.insert(ascii_lower(n)).second) names.push_back(n);
    return names;
}

std::vector<GamePack> active_game_packs() {
    const PackOverlay* o = g_active.load(std::memory_order_acquire);
    return o ? o->packs : std::vector<GamePack>{};
}

uint32_t game_files_generation() { return g_gen.load(); }

}  // namespace vl
