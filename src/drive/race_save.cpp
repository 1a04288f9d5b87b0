#include "drive/race_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file_replace.h"
#include "base/switches.h"
#include "data/folders.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

std::atomic<bool> g_race_save{false};

constexpr size_t kModeAt = 112;     // eMode in the INIT payload
constexpr size_t kEpisodeAt = 124;  // story episode number
constexpr uint32_t kMinInitPayload = 128;

const char* mode_word(int32_t mode) {
    switch (mode) {
        case 3: return "story";
        case 4: return "vs";
        case 5: return "ta";
        case 6: return "ghost";
        case 7: return "phantom";
        default: return "race";
    }
}

bool all_digits(const std::string& s, size_t from, size_t to) {
    if (from >= to || to > s.size()) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The first kind-1 record of a trace log, header and payload, with its frame set to 0.
bool read_init(const std::string& path, std::vector<uint8_t>& record) {
    TraceReader in;
    if (!in.open_file(path) || !in.read_header()) return false;
    RecordHeader h;
    while (in.next_header(h) == TraceReader::Next::record) {
        if (h.kind != kTraceInit) {
            if (!in.skip_payload()) return false;
            continue;
        }
        const uint8_t* p = in.payload();
        if (!p) return false;
        h.frame = 0;
        record.clear();
        trace_append(record, h.kind, h.sub, h.frame, p, h.length);
        return true;
    }
    return false;
}

// Keeps the newest kKept - 1 saves so that the new one makes kKept. Only files named like saves count:
// the folder may be one the user shares with other files.
void prune(const std::string& dir) {
    std::vector<std::string> saves;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        if (RaceSave::is_save_name(it->path().filename().string())) saves.push_back(it->path().string());
    }
    if (saves.size() < static_cast<size_t>(RaceSave::kKept)) return;
    std::sort(saves.begin(), saves.end());
    const size_t drop = saves.size() - (RaceSave::kKept - 1);
    for (size_t i = 0; i < drop; ++i) fs::remove(saves[i], ec);
}

}  // namespace

void RaceSave::set_enabled(bool on) {
    if (switch_is("VL_RACE_SAVE", "on"))
        on = true;
    else if (switch_is("VL_RACE_SAVE", "off"))
        on = false;
    g_race_save = on;
}

bool RaceSave::enabled() { return g_race_save; }

std::string RaceSave::folder() {
    if (std::string dir = env_text("VL_RACE_SAVE_DIR"); !dir.empty()) return dir;
    return user_dir() + "/races";
}

bool RaceSave::is_save_name(const std::string& name) {
    // YYYYmmdd-HHMMSS_<word>[_<episode>][_<n>].bin
    constexpr size_t kStamp = 15;
    if (name.size() < kStamp + 6 || !name.ends_with(".bin")) return false;
    if (!all_digits(name, 0, 8) || name[8] != '-' || !all_digits(name, 9, kStamp) || name[kStamp] != '_')
        return false;
    const std::string rest = name.substr(kStamp + 1, name.size() - kStamp - 5);
    size_t word_end = rest.find('_');
    const std::string word = rest.substr(0, word_end);
    static const char* const kWords[] = {"story", "vs", "ta", "ghost", "phantom", "race"};
    if (std::none_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return word == w; }))
        return false;
    // Up to two numeric groups follow: the story episode ("%03d" of any i32) and the collision counter.
    int groups = 0;
    while (word_end != std::string::npos) {
        const size_t from = word_end + 1;
        word_end = rest.find('_', from);
        const size_t to = word_end == std::string::npos ? rest.size() : word_end;
        const size_t digits = from < rest.size() && rest[from] == '-' ? from + 1 : from;
        if (++groups > 2 || !all_digits(rest, digits, to)) return false;
    }
    return true;
}

void RaceSave::begin(const std::string& config_log) { begin(config_log, std::time(nullptr)); }

void RaceSave::begin(const std::string& config_log, std::time_t now) {
    finish();
    if (!enabled()) return;

    std::vector<uint8_t> init;
    if (!read_init(config_log, init) || init.size() < kRecordHeaderSize + kMinInitPayload) {
        std::fprintf(stderr, "race save: no SConfigPlay in %s, the race is not saved\n", config_log.c_str());
        return;
    }
    const uint8_t* payload = init.data() + kRecordHeaderSize;
    int32_t mode = 0, episode = 0;
    std::memcpy(&mode, payload + kModeAt, 4);
    std::memcpy(&episode, payload + kEpisodeAt, 4);

    const std::string dir = folder();
    std::error_code ec;
    fs::create_directories(dir, ec);
    prune(dir);

    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = dir + "/" + stamp + "_" + mode_word(mode);
    if (mode == 3) {
        char ep[16];
        std::snprintf(ep, sizeof ep, "_%03d", episode);
        base += ep;
    }
    // The first free name; created exclusively, so an existing file or link is never written through.
    int fd = -1;
    for (int n = 1; n < 10000; ++n) {
        path_ = base;
        if (n > 1) path_.append("_").append(std::to_string(n));
        path_ += ".bin";
        fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
        std::fprintf(stderr, "race save: cannot write %s\n", path_.c_str());
        path_.clear();
        return;
    }
    out_.attach(fd, true);
    out_.header();
    out_.bytes(init.data(), init.size());
    steps_ = 0;
    if (!out_.flush()) {
        out_.close();
        std::fprintf(stderr, "race save: cannot write %s\n", path_.c_str());
        ::unlink(path_.c_str());
        path_.clear();
        return;
    }
    std::fprintf(stderr, "race save: %s (replay: vorlyn --drive FILE --drive-inputs)\n", path_.c_str());
}

void RaceSave::step(const uint8_t* input) {
    if (!out_.is_open()) return;
    ++steps_;
    out_.record(kTraceInput, 0, steps_, input, kGameInputBytes);
    if (steps_ % kFlushSteps == 0) out_.flush();
}

void RaceSave::finish() {
    if (!out_.is_open()) return;
    // Kept only once it is on the disk, its name in the folder too: a disk that turns read-only (or a power
    // cut) soon after must not undo a save that was said kept.
    int synced = out_.flush() ? sync_file(out_.fd(), path_) : 0;
    const bool closed = out_.close();
    if (closed && !synced) synced = sync_folder_of(path_);
    if (closed && !synced) {
        std::fprintf(stderr, "race save: %s: %u steps\n", path_.c_str(), steps_);
    } else {
        // A full disk must not pass for a whole save: the file holds only the records before the failure.
        std::fprintf(stderr, "race save: %s: writing failed after %u steps (%s); the save is incomplete\n",
                     path_.c_str(), steps_, std::strerror(closed ? synced : out_.error()));
    }
}

}  // namespace vl
