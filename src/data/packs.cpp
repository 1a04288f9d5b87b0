/*
 * Finds the installed packs, unpacks zipped ones and publishes the result as a list.
 * installed_game_packs runs scan, which walks the folders from game_pack_dirs, turns zips into
 * folders through unpacked and unpack_into, and reads manifests through read_pack and
 * parse_game_pack. The folder settings and the published list share one mutex; unpacking has its
 * own, and a file lock extends that to other processes. Published lists are not freed, so what the
 * lookups return survives a rescan.
 */
#include "base/switches.h"
#include "data/packs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "base/paths.h"
#include "base/text.h"
#include "data/folders.h"
#include "data/json.h"
#include "data/lang.h"
#include "data/zip.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

struct PackState {
    std::mutex m;
    std::vector<std::string> dirs;
    // Tells an empty list that was set (no default folders) from no list set at all.
    bool dirs_set = false;
    bool scanned = false;
    // The current list; lists replaced by a rescan stay allocated (in retired) so that references and
    // pointers handed out earlier stay valid.
    const std::vector<GamePack>* installed = nullptr;
    std::vector<const std::vector<GamePack>*> retired;
};

PackState& state() {
    // Never destroyed, so the lists stay reachable for code that runs during static destruction.
    static auto* s = new PackState;
    return *s;
}

// Unpacking is serialised within the process, so that two scans never share a work folder.
std::mutex& unpack_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}
// A missing path is no error, and other errors are dropped; a work folder that could not be
// removed makes the mkdir in unpack_into fail.
void remove_tree(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// The last element of a folder path, trailing separators ignored.
std::string folder_name(const std::string& folder) {
    fs::path p(folder);
    // For "packs/x/" the filename is empty, so the parent "packs/x" supplies "x".
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

// Whole numbers from manifest values, truncated toward zero; values beyond the 64-bit range saturate.
int64_t to_int64(double d) {
    if (std::isnan(d)) return 0;
    // The literal rounds to 2^63, one above INT64_MAX, so >= catches the doubles whose cast would
    // overflow, which is undefined behaviour.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// A manifest path that would name something outside the pack folder.
bool leaves_folder(std::string path) {
    // The test is purely textual: "data/../../x" normalises to "../x" and is refused, while
    // "data/../x" becomes "x" and passes. An empty path is caught before begin() is dereferenced.
    std::replace(path.begin(), path.end(), '\\', '/');
    const fs::path normal = fs::path(path).lexically_normal();
    return normal.empty() || normal.has_root_directory() || normal.has_root_name() || *normal.begin() == "..";
}

GamePack read_pack(const std::string& folder, const std::string& source) {
    GamePack p = parse_game_pack(read_text(folder + "/pack.json"), folder_name(folder));
    p.dir = folder;
    p.source = source;
    return p;
}

// Size and modification time in nanoseconds identify a zip without reading it: 1000 bytes changed
// at 5 s and 20 ns give "1000 5000000020". The text is compared whole with the .zip-stamp file, so
// changing the format makes existing folders unpack again.
std::string zip_stamp(const std::string& zip) {
    struct stat st;
    if (::stat(zip.c_str(), &st) != 0) return "0 0";
    const int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return std::to_string(static_cast<uint64_t>(st.st_size)) + " " + std::to_string(ns);
}

// Holds an advisory lock on a folder, so that another process unpacking into the same folder waits.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) {
        // The folder must exist by now. O_CLOEXEC keeps a started program from inheriting the
        // descriptor, which would hold the lock beyond our close.
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

std::string sys_error(int err) { return std::strerror(err); }

// Unpacks one candidate through its work folder; returns 1 (done), 0 (try the next candidate) or -1
// (stop: the zip holds no pack).
int unpack_into(const std::string& zip, const fs::path& candidate, const std::string& stamp, std::string& error) {
    std::error_code ec;
    // Both the lock and the mkdir below need the parent, and mkdir creates one level only.
    fs::create_directories(candidate.parent_path(), ec);
    FolderLock lock(candidate.parent_path());
    // Another process may have finished the same zip while we waited for the lock.
    if (is_file(candidate / ".zip-stamp") && read_text((candidate / ".zip-stamp").string()) == stamp) return 1;
    // The stamp marks folders made here. One without it belongs to somebody else and is left
    // alone; one with a different stamp is an older unpacking and gets replaced. The error stays
    // empty in this case, and unpacked supplies the reason.
    if (present(candidate) && !is_file(candidate / ".zip-stamp")) return 0;
    // The work folders are siblings of the candidate, so the renames stay within one parent
    // folder, and skipped_name keeps scan from listing a leftover.
    const fs::path work = candidate.string() + ".partial";
    const fs::path work2 = candidate.string() + ".partial2";
    // Clears what an interrupted run left behind, which would make the mkdir fail.
    remove_tree(work);
    // Created exclusively: the folder is ours alone, and nothing placed there beforehand is used.
    if (::mkdir(work.c_str(), 0755) != 0) {
        error = "cannot create " + work.string() + ": " + sys_error(errno);
        return 0;
    }
    std::fprintf(stderr, "vorlyn: unpacking the pack %s into %s\n", zip.c_str(), candidate.c_str());
    std::string why;
    if (!unzip_to(zip, work.string(), &why)) {
        remove_tree(work);
        error = why;
        return 0;
    }
    if (!is_file(work / "pack.json")) {
        // A zip that wraps the pack in one top folder: lift that folder into place.
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
        // Only a single entry counts as a wrapper: "x/pack.json" alone in the zip is lifted, but
        // with a second top-level entry beside "x" it is not.
        if (entries.size() == 1 && is_file(entries[0] / "pack.json")) {
            remove_tree(work2);
            // The inner folder cannot replace its own parent directly, so it steps aside to work2
            // while the parent is removed. A failed rename is not examined here; the next
            // pack.json test notices it.
            fs::rename(entries[0], work2, ec);
            remove_tree(work);
            fs::rename(work2, work, ec);
        }
    }
    if (!is_file(work / "pack.json")) {
        remove_tree(work);
        error = tr_mark("no pack.json in it");
        return -1;
    }
    {
        // Written after the contents are complete, and in its own block so that the stream is
        // flushed and closed before the folder gets its final name.
        std::ofstream out(work / ".zip-stamp", std::ios::binary | std::ios::trunc);
        out << stamp;
    }
    // rename does not replace a folder that has entries, so the older unpacking must go first.
    remove_tree(candidate);
    if (::rename(work.c_str(), candidate.c_str()) != 0) {
        error = "could not rename " + work.string() + ": " + sys_error(errno);
        remove_tree(work);
        return 0;
    }
    return 1;
}

// The folder the zip is unpacked into, unpacking it when no candidate holds the current stamp.
std::string unpacked(const std::string& zip, std::string& error) {
    // Taken before unpacking: if the zip changes meanwhile, the folder carries the older stamp and
    // the next call unpacks again.
    const std::string stamp = zip_stamp(zip);
    const fs::path zip_path(zip);
    const std::string stem = zip_path.stem().string();
    // For "/p/x.zip" the candidates are "/p/x" and then "packs/x" under the user folder; a zip
    // already in the user's pack folder has just one.
    std::vector<fs::path> candidates = {zip_path.parent_path() / stem};
    const fs::path user = fs::path(user_dir()) / "packs" / stem;
    if (user.lexically_normal() != candidates[0].lexically_normal()) candidates.push_back(user);

    std::lock_guard<std::mutex> lock(unpack_mutex());
    // Looks through all candidates before unpacking into any, so a current copy in the user folder
    // is reused even when the place beside the zip could not take it.
    for (const fs::path& c : candidates)
        if (is_file(c / ".zip-stamp") && read_text((c / ".zip-stamp").string()) == stamp) return c.string();
    for (const fs::path& c : candidates) {
        const int r = unpack_into(zip, c, stamp, error);
        if (r > 0) return c.string();
        // Another folder would not help, since the zip itself holds no pack.
        if (r < 0) return {};
    }
    if (error.empty()) error = "a folder " + stem + " that is not from this zip is in the way";
    return {};
}

// Compares in lower case, so "X.BAK" is skipped too.
bool skipped_name(const std::string& name) {
    const std::string l = ascii_lower(name);
    for (const char* tail : {".bak", ".importing", ".partial", ".partial2"})
        if (l.ends_with(tail)) return true;
    return false;
}

std::vector<GamePack> scan() {
    std::vector<GamePack> list;
    std::set<std::string> taken;
    // The first pack with an id keeps it and later ones are dropped, so the order of the folders
    // and of the passes below decides who wins.
    auto take = [&](GamePack p) {
        if (taken.insert(p.id).second) list.push_back(std::move(p));
    };
    for (const std::string& dir : game_pack_dirs()) {
        if (!is_dir(dir)) continue;
        std::vector<fs::path> entries;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
        // Directory order is unspecified; sorting by the raw bytes makes the winner among equal
        // ids repeatable.
        std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
        // Folders go before zips, so within one pack folder an unpacked pack wins over a zip with
        // the same id.
        for (const fs::path& e : entries) {
            if (skipped_name(e.filename().string())) continue;
            if (is_dir(e) && is_file(e / "pack.json")) take(read_pack(e.string(), e.string()));
        }
        for (const fs::path& e : entries) {
            if (skipped_name(e.filename().string())) continue;
            if (ascii_lower(e.extension().string()) != ".zip" || !is_file(e)) continue;
            std::string error;
            const std::string folder = unpacked(e.string(), error);
            if (!folder.empty()) {
                take(read_pack(folder, e.string()));
            } else {
                // A zip that failed stays in the list under its stem, with the reason; the lookups
                // pass over it because error is set.
                GamePack p;
                p.id = p.name = e.stem().string();
                p.source = e.string();
                p.error = "could not unpack: " + error;
                take(std::move(p));
            }
        }
    }
    return list;
}

}  // namespace

void set_game_pack_dirs(const std::vector<std::string>& dirs) {
    PackState& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    s.dirs = dirs;
    s.dirs_set = true;
    // The old list stays in installed until the next scan retires it.
    s.scanned = false;
}

std::vector<std::string> game_pack_dirs() {
    std::vector<std::string> dirs;
    // First in the list, so its packs win over equal ids elsewhere.
    if (std::string env = env_text("VL_PACKS_DIR"); !env.empty()) dirs.push_back(std::move(env));
    PackState& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    if (s.dirs_set) {
        dirs.insert(dirs.end(), s.dirs.begin(), s.dirs.end());
    } else {
        dirs.push_back(user_dir() + "/packs");
        const std::string exe = exe_dir();
        // Without the test an empty program folder would give "/packs" at the file system root.
        if (!exe.empty()) dirs.push_back(exe + "/packs");
    }
    return dirs;
}

const std::vector<GamePack>& installed_game_packs(bool rescan) {
    PackState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.m);
        if (s.scanned && !rescan) return *s.installed;
    }
    // Scans without holding s.m, because game_pack_dirs locks that same non-recursive mutex. If
    // two threads scan at once, both publish; the later list becomes current and the other is
    // retired.
    auto* list = new std::vector<GamePack>(scan());
    std::lock_guard<std::mutex> lock(s.m);
    if (s.installed) s.retired.push_back(s.installed);
    s.installed = list;
    s.scanned = true;
    for (const GamePack& p : *list)
        std::fprintf(stderr, "vorlyn: pack %s (%s, language %s, version %s, %zu files) in %s%s%s\n", p.id.c_str(),
                     p.name.c_str(), p.language.empty() ? "-" : p.language.c_str(),
                     p.version.empty() ? "-" : p.version.c_str(), p.files.size(), p.source.c_str(),
                     p.error.empty() ? "" : ": cannot be used: ", p.error.c_str());
    return *list;
}

// May trigger the first scan, and with it unpacking. After a rescan the pointer still shows the
// pack as the older list had it.
const GamePack* find_game_pack(const std::string& id) {
    for (const GamePack& p : installed_game_packs(false))
        if (p.error.empty() && p.id == id) return &p;
    return nullptr;
}

const GamePack* game_pack_for_language(const std::string& language) {
    if (language.empty()) return nullptr;
    // Whole tags are compared: "ZH-cn" finds "zh-CN", but "zh" does not.
    const std::string want = ascii_lower(language);
    for (const GamePack& p : installed_game_packs(false))
        if (p.error.empty() && !p.language.empty() && ascii_lower(p.language) == want) return &p;
    return nullptr;
}

GamePack read_game_pack(const std::string& folder) { return read_pack(folder, folder); }

GamePack parse_game_pack(const std::string& text, const std::string& fallback_id) {
    GamePack p;
    JParse parser{text};
    const JVal root = parser.value(0);
    if (!parser.ok || root.kind != JVal::kObject) {
        p.id = fallback_id;
        p.error = tr_mark("pack.json is not readable JSON");
        return p;
    }
    // A missing member and one that is not a string both read as empty.
    auto text_of = [&](const char* name) -> std::string {
        const JVal* v = root.member(name);
        return v && v->kind == JVal::kString ? v->text : std::string();
    };
    p.id = text_of("id");
    p.name = text_of("name");
    p.language = text_of("language");
    p.version = text_of("version");
    p.base = text_of("base");
    p.description = text_of("description");
    if (p.id.empty()) p.id = fallback_id;
    // Runs after the id fallback, so a manifest with neither takes the folder name for both.
    if (p.name.empty()) p.name = p.id;
    if (const JVal* files = root.member("files"); files && files->kind == JVal::kObject) {
        for (const auto& [path, v] : files->members) {
            GamePackFile f;
            f.path = path;
            // A plain 100 sets size only; [100, 90] sets size 100 and game_size 90. A non-number
            // inside an array reads as 0, not -1, and values of other kinds leave both at -1.
            auto number_or_0 = [](const JVal& x) { return x.kind == JVal::kNumber ? to_int64(x.number) : 0; };
            if (v.kind == JVal::kNumber) {
                f.size = to_int64(v.number);
            } else if (v.kind == JVal::kArray) {
                if (!v.items.empty()) f.size = number_or_0(v.items[0]);
                if (v.items.size() > 1) f.game_size = number_or_0(v.items[1]);
            }
            // Only the first such path is reported. The file is still listed, but the error makes
            // the whole pack unusable.
            if (p.error.empty() && leaves_folder(path)) p.error = "pack.json names a file outside the pack: " + path;
            p.files.push_back(std::move(f));
        }
    }
    // Checked last, so this reason replaces a path error. A missing format or 1 is accepted.
    if (const JVal* format = root.member("format"); format && format->kind == JVal::kNumber && format->number > 1) {
        // %f writes a double near 1e308 with 309 digits before the point, which still fits.
        char buf[512];
        std::snprintf(buf, sizeof buf, "%f", format->number);
        p.error = std::string("made for a newer vorlyn (pack format ") + buf + ")";
    }
    return p;
}

// Pass error empty: the fallback reason is written only then. Judge success by the returned
// folder, since a failed first candidate can leave its text in error although the second worked.
std::string unpack_game_pack(const std::string& zip, std::string& error) { return unpacked(zip, error); }

}  // namespace vl
