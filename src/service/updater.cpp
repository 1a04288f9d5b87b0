#include "service/updater.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "base/switches.h"
#include "base/text.h"
#include "data/folders.h"
#include "data/lang.h"
#include "data/zip.h"
#include "net/http.h"
#include "service/service_build.h"
#include "service/update_journal.h"
#include "service/update_manifest.h"

extern char** environ;

namespace fs = std::filesystem;

namespace vl {

namespace {

// A package arriving slower than this, on average over the stall bound's half minute, has stalled.
constexpr long kPackageStallRate = 1024;

struct Shared {
    std::mutex mutex;
    UpdaterStatus status;
    bool confirmed = false;  // updater_started_ok ran in this run
    // The worker's requests (the manifest and its signature, then the package): their count and their cancel.
    net::HttpProgress files, package;
    std::atomic<bool> cancel{false};  // set under `mutex`, and only before the install begins
    // The release's work folder while the worker may have files in it; taken with `folder_mutex`, so that a
    // cancel removes what the worker made, and the worker makes nothing once cancelled.
    std::mutex folder_mutex;
    std::string folder;
    // Held while the program is swapped into place; once `closing` is set under it, no swap begins.
    std::mutex swap_mutex;
    bool closing = false;
};

Shared& shared() {
    static Shared* s = new Shared;  // never destroyed: the worker may outlive the program's statics
    return *s;
}

// Under the status mutex.
void put_status(Shared& s, int32_t state, const std::string& stage, const std::string& detail) {
    s.status.state = state;
    s.status.stage = stage;
    s.status.detail = detail;
    std::fprintf(stderr, "update: %s%s%s\n", stage.c_str(), detail.empty() ? "" : ": ", detail.c_str());
}

// A stage of the work that a cancel has overtaken is not shown.
void set_status(int32_t state, const std::string& stage, const std::string& detail) {
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (state == 1 && s.cancel) return;
    put_status(s, state, stage, detail);
}

bool cancelled() { return shared().cancel.load(); }

// Removes the release's work folder the worker made, and the update folder when nothing else is in it.
void remove_work_folder() {
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.folder_mutex);
    if (s.folder.empty()) return;
    std::error_code ignored;
    fs::remove_all(s.folder, ignored);
    fs::remove(update_work_dir(), ignored);  // only when nothing else is in it
    s.folder.clear();
}

// The worker's end after a cancel: nothing of the download stays, and a new attempt may start.
void end_cancelled() {
    remove_work_folder();
    set_status(0, "update cancelled", "");
}

void fail(const std::string& detail) {
    if (cancelled()) return end_cancelled();
    set_status(3, "update failed", detail);
}

std::vector<std::string> download_headers() {
    return {"User-Agent: vorlyn/" + program_version(), "Accept: application/octet-stream"};
}

net::HttpResult get(const std::string& url, double timeout) {
    return net::http_request("GET", url, download_headers(), "", timeout, false, &shared().files);
}

std::string reason_of(const net::HttpResult& r) {
    return !r.error.empty() ? r.error : "HTTP " + std::to_string(r.status);
}

bool answered(const net::HttpResult& r) { return r.error.empty() && r.status == 200; }

std::string to_hex(const unsigned char* bytes, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

bool ed25519_verify(const unsigned char* key, const std::string& sig, const std::string& message) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32);
    if (!pkey) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

// The SHA-512 digest of a file, read in pieces; false when it cannot be read whole.
bool sha512_of_file(const std::string& path, unsigned char out[64]) {
    std::FILE* f = fopen_read(path);
    if (!f) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) == 1;
    std::vector<unsigned char> buffer(size_t(1) << 20);
    while (ok) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        if (n > 0) ok = EVP_DigestUpdate(ctx, buffer.data(), n) == 1;
        if (n < buffer.size()) break;
    }
    ok = ok && !std::ferror(f);
    unsigned int n = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, out, &n) == 1 && n == 64;
    EVP_MD_CTX_free(ctx);
    std::fclose(f);
    return ok;
}

std::string mb_text(int64_t size) { return std::to_string((size + 524288) / 1048576); }

// Unpacks the package (a zip holding one program folder with bin/vorlyn) into out; the program folder
// ends up as out/vorlyn.
bool unpack(const std::string& package, const std::string& out, std::string& app, std::string& reason) {
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    const std::string content = out + "/content";
    std::string error;
    if (!unzip_to(package, content, &error)) {
        reason = "the package could not be unpacked (" + error + ")";
        return false;
    }
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(content, ec)) entries.push_back(e.path().string());
    std::sort(entries.begin(), entries.end());
    std::string found;
    for (const std::string& e : entries)
        if (fs::is_directory(e, ec) && fs::is_regular_file(e + "/bin/vorlyn", ec)) found = e;
    if (found.empty()) {
        reason = "no program folder in the package";
        return false;
    }
    app = out + "/vorlyn";
    fs::rename(found, app, ec);
    if (ec) {
        reason = "could not take the program folder out of the package: " + ec.message();
        return false;
    }
    if (!fs::is_regular_file(app + "/bin/vorlyn", ec)) {
        reason = "the program folder has no bin/vorlyn";
        return false;
    }
    // The zip reader keeps no file modes: the programs of bin/ are made executable.
    for (const auto& e : fs::directory_iterator(app + "/bin", ec))
        if (e.is_regular_file(ec))
            fs::permissions(e.path(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, ec);
    return true;
}

// Copies the new program next to the root and swaps it into the root's place; the old copy goes aside.
bool install(const std::string& app, const std::string& root, Journal& journal, std::string& reason) {
    const fs::path r(root);
    const std::string staging = free_name(r.parent_path().string() + "/." + r.filename().string() + ".vorlyn-new", "");
    std::error_code ec;
    if (!staging.empty())
        fs::copy(app, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (staging.empty() || ec) {
        if (!staging.empty()) fs::remove_all(staging, ec);
        reason = "could not copy the new app next to " + root;
        return false;
    }
    // The two renames are not parted by the program's end: once it is ending, no swap begins.
    Shared& s = shared();
    std::lock_guard<std::mutex> swap(s.swap_mutex);
    if (s.closing) {
        fs::remove_all(staging, ec);
        reason = "the program ended before the new app was put in place";
        return false;
    }
    const std::string aside = free_name(root, ".vorlyn-old");
    ec.clear();
    if (aside.empty()) ec = std::make_error_code(std::errc::file_exists);
    if (!ec) fs::rename(root, aside, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        reason = "could not move the old app aside: " + ec.message();
        return false;
    }
    fs::rename(staging, root, ec);
    if (ec) {
        std::error_code ignored;
        fs::rename(aside, root, ignored);
        fs::remove_all(staging, ignored);
        reason = "could not put the new app in place: " + ec.message();
        return false;
    }
    journal.files.push_back({root, aside});
    return true;
}

void work(const UpdateInfo release, std::string root) {
    const std::string tag = release.latest;
    const std::string name = release.asset_name;
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.status.release = tag;
    }
    set_status(1, "checking the release's signature", "");
    const net::HttpResult manifest = get(release.manifest_url, 20);
    const net::HttpResult sig = get(release.signature_url, 20);
    if (cancelled()) return end_cancelled();
    if (!answered(manifest)) return fail("could not download the release's manifest (" + reason_of(manifest) + ")");
    if (!answered(sig)) return fail("could not download the release's manifest (" + reason_of(sig) + ")");
    const std::string key_text = !env_text("VL_UPDATE_KEY").empty() && !env_text("VL_UPDATE_URL").empty()
                                     ? env_text("VL_UPDATE_KEY")
                                     : std::string(kUpdatePublicKey);
    unsigned char key[32];
    if (!from_hex(key_text, key, 32)) return fail("no public key");
    if (sig.body.size() != 64) return fail("the signature is not 64 bytes (" + std::to_string(sig.body.size()) + ")");
    if (!ed25519_verify(key, sig.body, manifest.body)) return fail("the manifest's signature does not verify");

    ManifestEntry entry;
    if (const std::string why = read_update_manifest(manifest.body, tag, name, entry); !why.empty()) return fail(why);
    const int64_t size = entry.size;
    const unsigned char* want = entry.sha512;

    {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.status.size = size;
    }
    set_status(1, "downloading " + name + " (" + mb_text(size) + " MB)", "");
    // The package goes straight to disk, into the release's work folder emptied first, and may be as long as
    // the manifest says and no longer. A failure up to its check, or a cancel, leaves nothing there.
    const std::string folder = update_work_dir() + "/" + tag;
    std::error_code ec;
    const std::string package_path = folder + "/" + name;
    const auto refuse = [&](const std::string& why) {
        remove_work_folder();
        fail(why);
    };
    int fd = -1;
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.folder_mutex);
        if (!cancelled()) {
            s.folder = folder;
            fs::remove_all(folder, ec);
            fs::create_directories(folder, ec);
            // Created exclusively: nothing placed there beforehand, file or link, is written through.
            fd = ::open(package_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }
    }
    if (cancelled()) return end_cancelled();
    if (fd < 0) return refuse("could not write " + package_path);
    const auto t0 = std::chrono::steady_clock::now();
    const net::HttpResult package =
        net::http_download(release.asset_url, download_headers(), fd, size, 900, false, &shared().package);
    const bool closed = ::close(fd) == 0;
    if (!answered(package)) return refuse("could not download " + name + " (" + reason_of(package) + ")");
    if (!closed) return refuse("could not write " + package_path);
    std::fprintf(stderr, "update: %s: %lld bytes in %.1f s\n", name.c_str(), static_cast<long long>(package.saved),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (package.saved != size)
        return refuse(name + " is " + std::to_string(package.saved) + " bytes, the manifest says " + std::to_string(size));
    unsigned char got[64];
    if (!sha512_of_file(package_path, got)) return refuse("could not read " + package_path);
    if (std::memcmp(got, want, 64) != 0) return refuse(name + "'s SHA-512 is not the manifest's (" + to_hex(got, 8) + "...)");

    {
        // From here on the update goes to its end: a cancel asked before this point still takes effect.
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.cancel) put_status(s, 1, "installing " + tag, "");
    }
    if (cancelled()) return end_cancelled();
    std::string app, reason;
    if (!unpack(package_path, folder + "/x", app, reason)) return fail(reason);
    Journal journal;
    journal.from = program_version();
    journal.to = tag;
    journal.root = root;
    if (!install(app, root, journal, reason)) return fail(reason);
    if (!save_journal(journal)) std::fprintf(stderr, "update: could not write %s (the old files stay)\n", journal_file().c_str());
    fs::remove_all(folder + "/x", ec);
    fs::remove(package_path, ec);
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.folder_mutex);
        s.folder.clear();
    }
    std::fprintf(stderr, "update: %s installed in %s (%zu files replaced or added)\n", tag.c_str(), root.c_str(),
                 journal.files.size());
    set_status(2, tag + " is installed", "");
}

// Whether this copy can replace itself, worked out on first use.
struct Installability {
    std::mutex mutex;
    bool known = false;
    bool answer = false;
    std::string reason;  // "$1" stands for folder
    std::string folder;
};

Installability& installability() {
    static Installability* c = new Installability;
    return *c;
}

volatile std::sig_atomic_t g_stop_signal = 0;

// While the command line installs: an interrupt or a stop is noted for the wait to cancel the update,
// instead of ending the process over a half-written package.
struct StopSignals {
    struct sigaction old_int {}, old_term {};
    StopSignals() {
        g_stop_signal = 0;
        struct sigaction sa {};
        sa.sa_handler = [](int sig) { g_stop_signal = sig; };
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_int);
        sigaction(SIGTERM, &sa, &old_term);
    }
    ~StopSignals() {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

}  // namespace

std::string update_install_root() {
    if (const std::string root = env_text("VL_UPDATE_ROOT"); !root.empty()) return root;
    // The program's path as it was started, read once: the system's link to the running file follows it when
    // an update moves the old copy aside, and the root is still where the new copy went.
    static const std::string root = [] {
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string();
        std::error_code ec;
        fs::path exe = fs::weakly_canonical(std::string(buf, static_cast<size_t>(n)), ec);
        if (ec) exe = std::string(buf, static_cast<size_t>(n));
        const fs::path bin = exe.parent_path();
        return bin.filename() == "bin" ? bin.parent_path().string() : std::string();
    }();
    return root;
}

bool updater_can_install(std::string* reason, std::vector<std::string>* reason_args) {
    Installability& c = installability();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.known) {
        c.known = true;
        c.answer = false;
        c.reason.clear();
        c.folder.clear();
        const std::string root = update_install_root();
        const std::string parent = fs::path(root).parent_path().string();
        const std::string probe = parent + "/.vorlyn-update-probe";
        std::FILE* f = nullptr;
        if (program_version().empty()) {
            c.reason = tr_mark("a development build");
        } else if (root.empty()) {
            c.reason = tr_mark("the program's folder is not known");
        } else if (!(f = std::fopen(probe.c_str(), "w"))) {
            c.reason = tr_mark("this user cannot write to $1");
            c.folder = parent;
        }
        if (f) {
            std::fclose(f);
            std::remove(probe.c_str());
            c.answer = true;
        }
    }
    if (reason_args) *reason_args = {c.folder};
    if (reason) *reason = reason_args ? c.reason : fill_placeholders(c.reason, {c.folder});
    return c.answer;
}

void updater_reset() {
    {
        Installability& c = installability();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.known = false;
    }
    Shared& s = shared();
    {
        std::lock_guard<std::mutex> swap(s.swap_mutex);
        s.closing = false;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.status = UpdaterStatus{};
    s.confirmed = false;
    s.cancel = false;
}

bool updater_start(const UpdateInfo& release) {
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.status.state == 1 || s.status.state == 2) return false;
        s.cancel = false;  // a cancel of an earlier attempt is over: this one's refusals are failures
    }
    if (release.asset_url.empty() || release.asset_name.empty()) {
        fail("the release has no package for this system");
        return false;
    }
    if (release.manifest_url.empty() || release.signature_url.empty()) {
        fail("the release has no signed manifest (vorlyn-update.json)");
        return false;
    }
    // The tag names a work folder and the package a file in it: neither may leave it.
    if (!plain_name(release.latest) || !plain_name(release.asset_name)) {
        fail("the release's tag or package name is not a plain file name");
        return false;
    }
    std::string reason;
    if (!updater_can_install(&reason)) {
        fail(reason);
        return false;
    }
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (net::HttpProgress* p : {&s.files, &s.package}) {
            p->cancel = false;
            p->received = 0;
        }
        s.package.stall_rate = kPackageStallRate;
        put_status(s, 1, "starting", "");
    }
    std::thread(work, release, update_install_root()).detach();
    return true;
}

UpdaterStatus updater_status() {
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    UpdaterStatus copy = s.status;
    copy.received = s.package.received.load();
    return copy;
}

bool updater_can_cancel() {
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.status.state == 1 && !s.cancel && s.status.stage.rfind("installing", 0) != 0;
}

bool updater_cancel() {
    Shared& s = shared();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.status.state != 1 || s.cancel || s.status.stage.rfind("installing", 0) == 0) return false;
        s.cancel = true;
        s.files.cancel = true;
        s.package.cancel = true;
        put_status(s, 1, "cancelling", "");
    }
    remove_work_folder();
    return true;
}

void updater_shutdown() {
    updater_cancel();
    Shared& s = shared();
    std::lock_guard<std::mutex> swap(s.swap_mutex);
    s.closing = true;
}

void updater_startup() {
    Journal j;
    if (!load_journal(j)) return;
    if (j.ok) {
        cleanup(j);
        return;
    }
    const std::string version = program_version();
    if (version != j.to) {
        std::fprintf(stderr, "update: the journal is for %s, this is %s: left as it is\n", j.to.c_str(), version.c_str());
        return;
    }
    const int32_t n = j.starts;
    j.starts = n + 1;
    if (n <= 1) {
        save_journal(j);
        std::fprintf(stderr, "update: %s, start %d after the update from %s\n", j.to.c_str(), n + 1, j.from.c_str());
        return;
    }
    std::fprintf(stderr, "update: %s did not run %d times: back to %s\n", j.to.c_str(), n, j.from.c_str());
    const std::string error = roll_back(j);
    if (!error.empty()) {
        std::fprintf(stderr, "update: the roll back failed: %s\n", error.c_str());
        return;
    }
    if (switch_set("VL_UPDATE_NO_RESTART"))
        std::fputs("update: rolled back (no restart)\n", stderr);
    else
        updater_restart();
    std::exit(0);
}

void updater_started_ok() {
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.confirmed) return;
        s.confirmed = true;
    }
    Journal j;
    if (!load_journal(j) || j.to != program_version()) return;
    std::thread([j]() mutable { cleanup(j); }).detach();
}

bool updater_restart() {
    const std::string root = update_install_root();
    const std::string program = root + "/bin/vorlyn";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const bool started = !root.empty() && posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, environ) == 0;
    posix_spawnattr_destroy(&attr);
    std::fprintf(stderr, "update: restart %s: %s\n", root.c_str(), started ? "started" : "could not start it");
    return started;
}

int self_update_cli(const std::string& word) {
    if (word.empty() || word == "install") {
        std::string error;
        const UpdateInfo info = update_check_now(&error);
        if (info.current.empty() || !error.empty()) {
            std::fprintf(stderr, "update: no answer: %s\n", error.c_str());
            return 1;
        }
        if (!info.newer) {
            std::printf("vorlyn %s is the newest (%s)\n", info.current.c_str(), info.latest.c_str());
            return 0;
        }
        std::printf("vorlyn %s: %s is out, installing\n", info.current.c_str(), info.latest.c_str());
        std::fflush(stdout);
        const StopSignals stop;
        if (!updater_start(info)) {
            std::printf("update failed: %s\n", updater_status().detail.c_str());
            return 1;
        }
        UpdaterStatus st = updater_status();
        std::string shown;
        while (st.state == 1) {
            // An interrupt cancels a download; an install under way goes to its end first.
            if (g_stop_signal != 0) updater_cancel();
            // How far the download has come, each whole megabyte once.
            const std::string progress = mb_text(st.received) + " of " + mb_text(st.size) + " MB";
            if (st.stage.rfind("downloading", 0) == 0 && progress != shown) {
                shown = progress;
                std::fprintf(stderr, "update: %s downloaded\n", progress.c_str());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            st = updater_status();
        }
        if (st.state == 0) {
            std::printf("update cancelled: nothing of it stays\n");
            return 1;
        }
        if (st.state == 2) {
            std::printf("%s is installed in %s: start vorlyn again\n", st.release.c_str(), update_install_root().c_str());
            return 0;
        }
        std::printf("update failed: %s\n", st.detail.c_str());
        return 1;
    }
    if (word == "startup") {
        updater_startup();
        return 0;
    }
    if (word == "finish") {
        updater_startup();
        Journal j;
        if (load_journal(j) && j.to == program_version()) cleanup(j);
        return 0;
    }
    std::fprintf(stderr, "--self-update: install | startup | finish, not %s\n", word.c_str());
    return 1;
}

}  // namespace vl
