/*
 * Turns the command line into global settings, then prepares what a race needs: a checked work
 * folder with its data copy, and a configuration record. The settings point into argv, which must
 * therefore outlive them. prepare_workdir compares against the folder that game_dir_of cuts from
 * the module path, and ensure_data_kova relies on the folder it created. read_config has to run
 * before patch_config, which writes at fixed offsets and counts on the minimum length checked
 * there.
 */
#include "startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/paths.h"
#include "sim/files/work_copy.h"

namespace vl::kova {

const char* g_dll_arg = nullptr;
const char* g_workdir_arg = nullptr;
const char* g_config_arg = nullptr;
const char* g_snapshot_path = nullptr;
const char* g_trail_path = nullptr;
const char* g_sampling_out = nullptr;
const char* g_run_out = nullptr;
const char* g_habit_out = nullptr;
// Indexed by the K of the phantom options; a null entry means that no file was given for that
// part.
PhantomFiles g_phantom_file[4] = {};
int32_t g_link = 0;
const char* g_link_in = nullptr;
const char* g_link_out = nullptr;
const char* g_link_dump = nullptr;
int32_t g_link_delay = 1;
int32_t g_link_loss = 0;
int32_t g_npeer = 1;
uint32_t g_fill = 0;
uint8_t* g_link_buf[5] = {};

namespace {

// The blobs that patch_config places into the record; they live as long as the process.
uint8_t g_trail_buf[kTrailBytes];
uint8_t g_phantom_area[4][2][kPhantomPartBytes];  // per set: run part, habit part

bool is_sep(char c) { return c == '/' || c == '\\'; }

// realpath fails unless the whole path exists, which is what lets prepare_workdir probe for an
// existing ancestor. On failure `out` is left unchanged.
bool resolve(const std::string& path, std::string& out) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return false;
    out = buf;
    return true;
}

// A ".." component anywhere (either separator) could climb out of the folder the user meant.
bool has_dotdot(const std::string& w) {
    for (size_t i = 0; i + 2 <= w.size(); ++i) {
        if ((i == 0 || is_sep(w[i - 1])) && w[i] == '.' && w[i + 1] == '.' && (i + 2 == w.size() || is_sep(w[i + 2])))
            return true;
    }
    return false;
}

// The target is the game folder or lies inside it.
bool inside_game(const std::string& target, std::string game) {
    while (!game.empty() && game.back() == '/') game.pop_back();
    // The character after the prefix must end the name: with the game in /g/kova, /g/kova/x is
    // inside but /g/kova2 is not.
    return target.compare(0, game.size(), game) == 0 && (target.size() == game.size() || target[game.size()] == '/');
}

}  // namespace

bool parse_args(int argc, char** argv) {
    if (argc < 4) return false;
    g_dll_arg = argv[1];
    g_workdir_arg = argv[2];
    g_config_arg = argv[3];
    for (int i = 4; i < argc; ++i) {
        const std::string opt = argv[i];
        const bool phantom = opt == "--phantom-run" || opt == "--phantom-habit";
        // Checks that the option's values exist before any is read: phantom options take two (K
        // and a file), the others one.
        if (i + (phantom ? 2 : 1) >= argc) return false;
        const char* v = argv[i + 1];
        if (phantom) {
            // A negative K wraps to a large unsigned number, so this one comparison rejects both
            // -1 and 4. Text that is no number reads as 0.
            const auto k = static_cast<unsigned>(std::atoi(v));
            if (k > 3) return false;
            (opt == "--phantom-run" ? g_phantom_file[k].run : g_phantom_file[k].habit) = argv[i + 2];
            i += 2;
            continue;
        }
        if (opt == "--snapshot") g_snapshot_path = v;
        else if (opt == "--trail") g_trail_path = v;
        else if (opt == "--sampling-out") g_sampling_out = v;
        else if (opt == "--run-out") g_run_out = v;
        else if (opt == "--habit-out") g_habit_out = v;
        else if (opt == "--link") g_link = std::atoi(v) != 0;
        else if (opt == "--link-in") g_link_in = v;
        else if (opt == "--link-out") g_link_out = v;
        else if (opt == "--link-delay") g_link_delay = std::atoi(v);
        else if (opt == "--link-loss") g_link_loss = std::atoi(v);
        else if (opt == "--link-dump") g_link_dump = v;
        else return false;
        // Steps over the value; the loop's own increment then reaches the next option.
        ++i;
    }
    return true;
}

void print_usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s DLL WORKDIR CONFIG_SOURCE [--snapshot FILE] [--trail FILE] [--sampling-out FILE] "
                 "[--run-out FILE] [--habit-out FILE] [--phantom-run K FILE] [--phantom-habit K FILE] "
                 "[--link-in FIFO --link-out FIFO [--link-delay D] [--link-loss PCT] [--link-dump FILE]] "
                 "[--link 1]   (stdin: 0x18-byte CGameInput per frame; stdout: kova_trace log)\n",
                 argv0);
}

void read_fill() {
    // Base 0 accepts decimal, 0x and octal forms; 0x1CD, for example, is kept as 0xCD. Without the
    // variable the fill stays 0.
    if (const char* v = std::getenv("KOVA_RIRE_FILL")) g_fill = static_cast<uint32_t>(std::strtol(v, nullptr, 0)) & 0xFF;
}

bool game_dir_of(const std::string& dll, std::string& game_dir) {
    const size_t slash = dll.rfind('/');
    if (slash == std::string::npos) return false;
    // The slash itself is dropped: /g/kova.dll gives /g, and a module directly under the root
    // gives an empty string.
    game_dir = dll.substr(0, slash);
    return true;
}

bool prepare_workdir(const char* workdir, const std::string& game_dir, std::string& resolved, std::string& error) {
    static const char* const kBad = "bad WORKDIR (no existing ancestor, or a \"..\" component)";
    static const char* const kInGame = "WORKDIR is the game directory or inside it; use a copy under dumps/";
    const std::string w = workdir;
    if (w.size() > kPathMax) {
        error = "WORKDIR path too long";
        return false;
    }
    if (has_dotdot(w)) {
        error = kBad;
        return false;
    }
    // The longest existing ancestor.
    size_t len = w.size();
    while (len > 1 && is_sep(w[len - 1])) --len;
    // Shortens the path one component at a time until realpath accepts it. With only /tmp
    // existing, /tmp/a/b is tried first, then /tmp/a, then /tmp.
    std::string cand = w.substr(0, len);
    std::string ancestor;
    for (;;) {
        if (cand.empty()) {
            if (!resolve(".", ancestor)) {
                error = kBad;
                return false;
            }
            break;
        }
        if (resolve(cand, ancestor)) break;
        size_t cut = cand.size();
        while (cut > 0 && !is_sep(cand[cut - 1])) --cut;
        if (cut == 0 || cand.size() == 1) {  // no separator left (or the root itself failed)
            // An empty candidate makes the next pass resolve the current folder, so a relative
            // path such as out/x with no existing part is placed below it.
            cand.clear();
            continue;
        }
        if (cut == 1) {  // a leading separator stays as the root
            cand.resize(1);
            continue;
        }
        cand.resize(cut - 1);
        while (cand.size() > 1 && is_sep(cand.back())) cand.pop_back();
    }
    // Joins the part that does not exist yet to the resolved ancestor. In the example above, the
    // rest is a/b and the target /tmp/a/b, with links in the existing part already followed.
    size_t rest = cand.size();
    while (rest < w.size() && is_sep(w[rest])) ++rest;
    std::string target = ancestor;
    if (rest < w.size()) {
        if (!is_sep(target.back())) target += '/';
        target += w.substr(rest);
    }
    if (target.size() > kPathMax) {
        error = "WORKDIR path too long";
        return false;
    }
    // Tested before the first mkdir, so that a refused path leaves no new folders in the game
    // directory.
    if (inside_game(target, game_dir)) {
        error = kInGame;
        return false;
    }
    // Creates each parent in turn, starting at 1 to skip the leading slash. The results are
    // ignored because existing folders fail too; the resolve and is_dir test below decides whether
    // it worked.
    for (size_t i = 1; i < target.size(); ++i)
        if (is_sep(target[i])) ::mkdir(target.substr(0, i).c_str(), 0777);
    ::mkdir(target.c_str(), 0777);
    if (!resolve(w, resolved) || !is_dir(resolved)) {
        error = "cannot create WORKDIR";
        return false;
    }
    // Repeated on the real path of the finished folder, since that is the path handed to the
    // caller.
    if (inside_game(resolved, game_dir)) {
        error = kInGame;
        return false;
    }
    return true;
}

bool ensure_data_kova(const std::string& game_dir, const std::string& work_dir, std::string& error) {
    // Used only while it is whole; made again, whole under another name first, when it is not.
    switch (sim::ensure_work_copy(game_dir, work_dir, "kova_rire: ", nullptr)) {
        case TreeCopy::kept: return true;
        case TreeCopy::copied:
            std::fprintf(stderr, "kova_rire: copied %s/data/Kova -> %s/data/Kova\n", game_dir.c_str(), work_dir.c_str());
            return true;
        case TreeCopy::failed: break;
    }
    error = "copying data/Kova into WORKDIR failed";
    return false;
}

bool read_config(const std::string& path, std::vector<uint8_t>& record, std::string& error) {
    // The deleter is not run for a null pointer, so a failed open never reaches fclose.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(vl::fopen_read(path), std::fclose);
    if (!f) {
        error = "cannot open CONFIG_SOURCE";
        return false;
    }
    uint8_t header[8];
    // Only the first four of the eight header bytes are compared; the other four are read to get
    // past them.
    if (std::fread(header, 1, 8, f.get()) != 8 || std::memcmp(header, "KOVA", 4) != 0) {
        error = "CONFIG_SOURCE is not an kova_trace log";
        return false;
    }
    uint32_t length = 0;
    for (;;) {
        uint8_t rec[12];
        // Each record starts with 12 bytes: the kind in bytes 0 to 1 and the payload length in
        // bytes 8 to 11. A short read here means that the log ended before a record of kind 1.
        if (std::fread(rec, 1, 12, f.get()) != 12) {
            error = "CONFIG_SOURCE has no INIT record";
            return false;
        }
        uint16_t kind;
        std::memcpy(&kind, rec, 2);
        std::memcpy(&length, rec + 8, 4);
        if (kind == 1) break;
        // Seeking past the end of a file can succeed, in which case the next header read comes up
        // short and reports the same error.
        if (std::fseek(f.get(), static_cast<long>(length), SEEK_CUR) != 0) {
            error = "CONFIG_SOURCE has no INIT record";
            return false;
        }
    }
    // patch_config writes at fixed offsets without knowing the length, so a shorter record must
    // not get through.
    if (length < kConfigBytes) {
        error = "INIT record shorter than SConfigPlay (0x468)";
        return false;
    }
    // The length comes from the file: bound it by what the file holds before allocating.
    const long here = std::ftell(f.get());
    if (here < 0 || std::fseek(f.get(), 0, SEEK_END) != 0) {
        error = "truncated INIT record";
        return false;
    }
    const long end = std::ftell(f.get());
    // Also returns to the start of the payload, which the seek to the end had left.
    if (end < here || static_cast<uint64_t>(end - here) < length || std::fseek(f.get(), here, SEEK_SET) != 0) {
        error = "truncated INIT record";
        return false;
    }
    record.assign(length, 0);
    if (std::fread(record.data(), 1, length, f.get()) != length) {
        error = "truncated INIT record";
        return false;
    }
    return true;
}

namespace {

// Copies the pointer bytewise, so the record needs no particular alignment. The field is 8 bytes
// wide, which presumes 64-bit pointers.
void put_ptr(uint8_t* record, size_t off, const void* p) { std::memcpy(record + off, &p, 8); }

bool load_blob(const char* path, uint8_t* buf, size_t cap, int32_t& len) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(vl::fopen_read(path), std::fclose);
    if (!f) return false;
    // Reads at most `cap` bytes, so a longer file is cut there and `len` is the number of bytes
    // loaded. An empty file succeeds with length 0.
    len = static_cast<int32_t>(std::fread(buf, 1, cap, f.get()));
    return true;
}

void place_blob(uint8_t* record, size_t ptr_off, size_t size_off, const void* p, int32_t len) {
    put_ptr(record, ptr_off, p);
    std::memcpy(record + size_off, &len, 4);
}

}  // namespace

// Works in a fixed order: link buffers, then clearing the logged blob pointers, then the new
// blobs. Clearing after loading would wipe the pointers just placed. The record must hold at least
// kConfigBytes bytes.
bool patch_config(uint8_t* record, std::string& error) {
    for (int i = 0; i < 5; ++i) {
        g_link_buf[i] = static_cast<uint8_t*>(std::calloc(1, kLinkBufBytes));
        if (!g_link_buf[i]) {
            error = "out of memory";
            return false;
        }
        // The five pointers fill bytes 72 to 111 of the record. The buffers start zeroed and stay
        // reachable through g_link_buf, which write_snapshot reads.
        put_ptr(record, 72 + 8 * i, g_link_buf[i]);
    }
    // Pointers stored in a log belong to another process: clear them with their sizes.
    struct Pair {
        size_t ptr, size;
    };
    // Entry 0 is the trail; set k has its run part at entry 1 + 2k and its habit part at 2 + 2k.
    // For k = 1 the run pointer is at 864 with its size at 860, and the habit pointer at 880 with
    // its size at 872. The last field, for k = 3, ends at byte 984, within the minimum record.
    Pair pairs[9] = {{760, 768}};
    for (int k = 0; k < 4; ++k) {
        pairs[1 + 2 * k] = {816u + 48u * k, 812u + 48u * k};
        pairs[2 + 2 * k] = {832u + 48u * k, 824u + 48u * k};
    }
    for (const Pair& p : pairs) {
        uint64_t v;
        std::memcpy(&v, record + p.ptr, 8);
        // A size whose pointer is already null is left as it was logged.
        if (v == 0) continue;
        std::memset(record + p.ptr, 0, 8);
        std::memset(record + p.size, 0, 4);
    }
    if (g_trail_path) {
        int32_t len = 0;
        if (!load_blob(g_trail_path, g_trail_buf, kTrailBytes, len)) {
            error = "cannot open the --trail file";
            return false;
        }
        place_blob(record, 760, 768, g_trail_buf, len);
        std::fprintf(stderr, "kova_rire: trail %s (%d bytes)\n", g_trail_path, len);
    }
    for (int k = 0; k < 4; ++k) {
        for (int part = 0; part < 2; ++part) {
            const char* path = part == 0 ? g_phantom_file[k].run : g_phantom_file[k].habit;
            // A part without a file keeps the null pointer from the clearing above.
            if (!path) continue;
            int32_t len = 0;
            if (!load_blob(path, g_phantom_area[k][part], kPhantomPartBytes, len)) {
                error = "cannot open a --phantom-run / --phantom-habit file";
                return false;
            }
            // Selects the same entry that was cleared: set 2 with part 1 (habit) gives index 6, so
            // the pointer goes to 928 and the size to 920.
            const Pair& p = pairs[1 + 2 * k + part];
            place_blob(record, p.ptr, p.size, g_phantom_area[k][part], len);
            std::fprintf(stderr, "kova_rire: phantom set %d %s %s (%d bytes)\n", k, part == 0 ? "run" : "habit", path,
                         len);
        }
    }
    return true;
}

}  // namespace vl::kova
