/*
 * Turns what earlier runs left in the crash folder into reports at program start, and sends them,
 * keeps them or asks about them. crash_reports_at_start drives it in a fixed order: machine notes,
 * leftovers of unfinished writes, reports made from the markers of dead runs, pruning, then the
 * list of waiting reports. File names carry the state: crash-ID.txt is waiting, and mark adds a
 * further ending that takes it off the list. parse_report reads markers and reports alike, while
 * g_state and crash_rotated_from link this code to the live side.
 */
#include "base/switches.h"
#include "service/crash_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "base/file_replace.h"
#include "base/paths.h"
#include "data/folders.h"
#include "service/keychip.h"
#include "service/presence.h"
#include "platform/desktop.h"
#include "service/crash_notes.h"
#include "service/crash_report.h"
#include "service/crash_run.h"
#include "service/crash_state.h"
#include "service/crash_upload.h"
#include "service/mj.h"
#include "service/service_build.h"
#include "data/lang.h"

namespace fs = std::filesystem;

namespace vl {
namespace crash {

namespace {

// Leaves about 196 bytes a line for the 1000 lines that last_lines keeps. With longer lines the
// section holds fewer of them, and the first may be cut at its start.
constexpr size_t kLogTailBytes = 196608;

// The names in the crash folder (no sub-folders); empty when it cannot be listed.
std::vector<std::string> list_folder(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // The names are gathered before anything is done with them, so callers can delete and rename
    // files without disturbing a directory walk in progress.
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    return names;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The leading digits as a number (atoll-like); 0 when there are none.
int64_t leading_number(const std::string& s) { return std::atoll(s.c_str()); }

// The end of a file: its last max_bytes bytes at most, read from there (the whole file is never held).
std::string file_tail(const std::string& path, size_t max_bytes) {
    const int fd = open_read(path);
    if (fd < 0) return {};
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // A file of 200000 bytes with a limit of 196608 is read from offset 3392; a shorter one from
    // its start.
    const off_t from = size > static_cast<off_t>(max_bytes) ? size - static_cast<off_t>(max_bytes) : 0;
    std::string out;
    if (size > 0 && ::lseek(fd, from, SEEK_SET) == from) {
        out.resize(static_cast<size_t>(size - from));
        size_t n = 0;
        while (n < out.size()) {
            const ssize_t r = ::read(fd, out.data() + n, out.size() - n);
            // A read may return less than asked for, hence the loop. At an error or an early end,
            // as when the file shrank meanwhile, the text is cut below to what did arrive.
            if (r <= 0) break;
            n += static_cast<size_t>(r);
        }
        out.resize(n);
    }
    ::close(fd);
    return out;
}

// The last 1000 lines of a log tail (one final line feed ignored), ending with a line feed.
std::string last_lines(const std::string& tail) {
    size_t scan = tail.size();
    if (scan > 0 && tail[scan - 1] == '\n') --scan;
    size_t begin = 0;
    int lines = 0;
    while (scan > 0) {
        --scan;
        // Walking backwards, the 1000th line feed found is the one just before the wanted lines,
        // so the text after it is exactly 1000 lines. With fewer line feeds begin stays 0 and the
        // whole tail is used.
        if (tail[scan] == '\n' && ++lines == 1000) {
            begin = scan + 1;
            break;
        }
    }
    std::string out = tail.substr(begin);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

std::string log_section(std::string p, const std::string& folder) {
    // The wording of these headings matters: parse_report finds the start of the log part by a
    // line beginning with "--- log".
    if (p.empty()) return "--- log: stderr went to a terminal (not kept) ---\n";
    // Only the program's own log is read: a marker names no other file whose end goes into a report.
    if (p != folder + "/vorlyn.log") return "--- log: " + p + " is not vorlyn's log (not read) ---\n";
    // At this start crash_log_file moved the dead run's log aside, and the file at the plain path
    // now belongs to the present run.
    if (p == crash_rotated_from()) p += ".1";
    return "--- log (the last lines of " + p + ") ---\n" + last_lines(file_tail(p, kLogTailBytes));
}

// Fields taken over from the marker, so they describe the dead run and not this one. "log" and
// "screen" are missing here because the report text handles them by itself.
const char* const kCopiedKeys[] = {"version", "platform", "run",         "build",  "build_id", "os",
                                   "system",  "gpu",      "gpu_device",  "graphics", "screens", "keychip",
                                   "access_code", "config", "data",      "race",   "races"};

void unclean_exits(const std::string& folder) {
    for (const std::string& name : list_folder(folder)) {
        // "running-" and ".txt" make 12 characters, so 13 asks for at least one character of a pid
        // between them.
        if (name.rfind("running-", 0) != 0 || name.size() < 13 || !ends_with(name, ".txt")) continue;
        const int64_t pid = leading_number(name.substr(8));
        if (pid == static_cast<int64_t>(getpid())) continue;
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means that it
        // does but belongs to another user. Such a run counts as alive and its marker stays. A pid
        // below 1 must not reach kill(), where it would mean a process group or all processes.
        if (pid >= 1 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
        const std::string path = folder + "/" + name;
        std::string text;
        read_whole(path, text);
        const Report marker = parse_report(path, text + "\n");
        const auto field = [&](const char* key) {
            const auto it = marker.fields.find(key);
            return it == marker.fields.end() ? std::string() : it->second;
        };
        const int64_t started = leading_number(field("started"));
        const int64_t alive = leading_number(field("alive"));
        // The best known time of death: last seen alive, else the start, else now. With "started"
        // 1000 and "alive" 1600 the report gets the time 1600 and an uptime of 600; without
        // "alive" it gets 1000 and 0.
        const int64_t t = alive > 0 ? alive : started > 0 ? started : static_cast<int64_t>(std::time(nullptr));
        char id[64];
        // Built from the dead run's time and pid, so a second try after a failure gives the same
        // file name as long as the marker holds a time.
        stem(id, t, pid);
        const int64_t uptime = started >= 1 && t >= started ? t - started : 0;
        char when[24];
        utc_text(when, t);
        std::string report =
            "vorlyn crash report\nkind: unclean-exit\ncode: \nsummary: the last run did not reach its normal exit "
            "(killed, hung, the computer turned off or a crash the handler could not write)\ncrashed_at: " +
            std::to_string(t) + "\ntime: " + when + " UTC (the last time the run was seen alive)\ncrash_id: " + id +
            "\nuptime: " + std::to_string(uptime) + "\nscreen: " + field("screen") + "\npid: " + std::to_string(pid) + "\n";
        for (const char* key : kCopiedKeys) {
            const std::string v = field(key);
            // Empty fields are left out. waiting_reports lets a report without a "run" field
            // through.
            if (!v.empty()) report += std::string(key) + ": " + v + "\n";
        }
        report += "\n" + log_section(field("log"), folder);
        const std::string out = folder + "/crash-" + id + ".txt";
        // Whole or not at all; a report that could not be written keeps its marker, to be made at a later start.
        const FileReplace written = replace_file(out, report);
        if (!written) {
            std::fprintf(stderr, "vorlyn: the run %lld did not exit normally; its report could not be written (%s)\n",
                         static_cast<long long>(pid), replace_failure(written).c_str());
            continue;
        }
        std::fprintf(stderr, "vorlyn: the run %lld did not exit normally: %s\n", static_cast<long long>(pid), out.c_str());
        std::error_code ec;
        // The marker goes only after its report has been written; removed earlier, a failed write
        // would lose every trace of the run.
        fs::remove(path, ec);
    }
}

// What a crash report writer that could not finish left: its report under the writer's own temporary name.
void remove_stray_reports(const std::string& folder) {
    for (const std::string& name : list_folder(folder)) {
        const size_t at = name.find(".txt.tmp.");
        // The expected name is the part up to and including ".txt": for "crash-A.txt.tmp.12" the
        // match is at 7, and the first 11 characters give "crash-A.txt".
        if (name.rfind("crash-", 0) == 0 && at != std::string::npos && stray_temp_name(name, name.substr(0, at + 4)))
            ::unlink((folder + "/" + name).c_str());
    }
}

void prune(const std::string& folder) {
    std::vector<std::string> stems;
    for (const std::string& name : list_folder(folder)) {
        if (name.rfind("crash-", 0) != 0) continue;
        size_t at = name.find(".txt");
        if (at == std::string::npos) at = name.find(".dmp");
        if (at == std::string::npos) continue;
        // A stem is the name up to its first ".txt" or ".dmp", so a report, its marked form such
        // as ".txt.unsent" and a minidump count as one crash.
        stems.push_back(name.substr(0, at));
    }
    // The id begins with the UTC time from the year down to the second, so the order by name is
    // the order by time, oldest first.
    std::sort(stems.begin(), stems.end());
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    // Also keeps the subtraction below from wrapping around. With 23 stems the loop takes 0, 1 and
    // 2 and leaves the newest 20.
    if (stems.size() <= 20) return;
    for (size_t i = 0; i < stems.size() - 20; ++i)
        for (const std::string& name : list_folder(folder))
            if (name.rfind(stems[i] + ".", 0) == 0) {
                std::error_code ec;
                fs::remove(folder + "/" + name, ec);
            }
}

std::vector<std::string> waiting_reports(const std::string& folder) {
    std::vector<std::string> paths;
    for (const std::string& name : list_folder(folder))
        if (name.rfind("crash-", 0) == 0 && name.size() >= 11 && ends_with(name, ".txt")) paths.push_back(folder + "/" + name);
    // Puts the newest last; crash_reports_at_start shows the last one to the user.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> waiting;
    for (const std::string& path : paths) {
        std::string text;
        read_whole(path, text);
        const Report r = parse_report(path, text);
        const auto run = r.fields.find("run");
        // Only "play" and "crash-test" runs, and reports that name no run, go on to be sent or
        // asked about. The rest are renamed to end in ".local", so this message comes once for
        // each.
        if (run != r.fields.end() && run->second != "play" && run->second != "crash-test") {
            std::fprintf(stderr, "vorlyn: crash report of a %s run, not sent: %s\n", run->second.c_str(), path.c_str());
            mark(path, "local");
            continue;
        }
        waiting.push_back(path);
    }
    return waiting;
}

// A number member as the report wrote it ("%.15g"); empty when the member is absent or not a number.
std::string number_text(const mj::Value* object, const char* key) {
    // A null object gives an empty text, so the result of a lookup that found nothing can be
    // passed straight in.
    const mj::Value* v = object ? mj::member(*object, key, mj::Value::Number) : nullptr;
    if (!v) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v->number);
    return buf;
}

std::string text_in(const mj::Value* object, const char* key) { return object ? mj::text_of(*object, key) : std::string(); }

// The notes "os", "system", "gpu" and "screens" from the machine report, read as JSON.
void machine_notes(const AppConfig& config, bool online, const std::string& server) {
    mj::Value m;
    // Offline the server is passed as an empty text. The notes below are read back from this JSON
    // so that they agree with the machine report.
    mj::parse(machine_info_json(config, online ? server : std::string(), crash_get("access_code")), m, nullptr);
    const mj::Value* sys = mj::member(m, "system", mj::Value::Object);
    // Gives null when "system" itself is absent, so each part can be asked for without a further
    // test.
    const auto part = [&](const char* key) { return sys ? mj::member(*sys, key, mj::Value::Object) : nullptr; };
    if (const mj::Value* o = part("os")) {
        std::string os = mj::text_of(*o, "name") + " " + mj::text_of(*o, "version");
        const std::string build = mj::text_of(*o, "build");
        if (!build.empty()) os += " (" + build + ")";
        crash_set("os", os + ", " + text_in(sys, "arch"));
    }
    std::string system = text_in(sys, "model");
    const std::string brand = text_in(part("cpu"), "brand");
    // The parts that are known are joined, for example "MODEL, BRAND (8 threads), 16000 MB";
    // without a model the text begins with the brand and no comma.
    if (!brand.empty()) system += (system.empty() ? "" : ", ") + brand;
    const std::string threads = number_text(part("cpu"), "threads");
    if (!threads.empty()) system += " (" + threads + " threads)";
    const std::string total = number_text(part("memory"), "total_mb");
    if (!total.empty()) system += ", " + total + " MB";
    crash_set("system", system);
    if (const mj::Value* g = part("gpu")) {
        std::string gpu = mj::text_of(*g, "name");
        const std::string vram = number_text(g, "vram_mb");
        // A memory size of 0 is left out like a missing one, and only the name is noted.
        if (!vram.empty() && vram != "0") gpu += " (" + vram + " MB)";
        crash_set("gpu", gpu);
    }
    crash_set("screens", text_in(sys, "screens"));
}

// Translations are keyed on this English text: it stays word for word as it is.
const char* const kExplanation = tr_mark(
    "A report holds the error and where in the program it happened (the registers, the code and stack memory "
    "there, every thread's stack, the loaded modules), the version, your system, GPU and driver, the memory use, "
    "the settings, the last screens, races and server calls, this machine's keychip, the card number, the config "
    "and game data folders and the last 1000 lines of the log; on Windows also a minidump, which holds parts of "
    "the game's memory. The newest is shown below; all of them are in $1. ([network] crash_reports in "
    "vorlyn.ini: ask, on, off)");

}  // namespace

// Splits a text into header fields, body and log. The header ends at the first empty line, and
// lines without ": " are skipped, such as the title line. The first ": " splits, so a value may
// contain another one, and of two lines with the same key the later wins.
Report parse_report(const std::string& path, const std::string& text) {
    Report r;
    r.path = path;
    r.content = text;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Lets a file with CR LF line ends parse alike: the empty line after the header is still
        // seen as empty, and values carry no stray CR.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        r.fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    const size_t q = text.find("\n--- log");
    if (q == std::string::npos) {
        r.body = text;
    } else {
        // The body keeps the line feed before the log heading; the heading line itself goes into
        // neither part. When nothing follows it, log_part stays empty.
        r.body = text.substr(0, q + 1);
        const size_t eol = text.find('\n', q + 1);
        if (eol != std::string::npos) r.log_part = text.substr(eol + 1);
    }
    return r;
}

// The state is kept in the name alone: "crash-A.txt" marked "unsent" becomes "crash-A.txt.unsent".
// waiting_reports then passes it over, while prune still counts it. After a failed rename the
// report keeps waiting and comes up again at the next start.
void mark(const std::string& path, const std::string& state) {
    if (std::rename(path.c_str(), (path + "." + state).c_str()) != 0)
        std::fprintf(stderr, "vorlyn: could not mark %s as %s: %s\n", path.c_str(), state.c_str(), std::strerror(errno));
}

// Drops the scheme, the port and the path; a text without "://" is read from its beginning. Two
// addresses that differ only in port or path therefore count as the same host.
std::string host_of(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/:", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Before crash_install, or when it found no folder, the user folder is asked for anew.
std::string crash_folder() { return g_state.dir[0] ? std::string(g_state.dir) : user_dir(); }

std::string builtin_crash_server() { return kCommunityServer; }

}  // namespace crash

using namespace crash;

void crash_reports_at_start(const AppConfig& config, bool online, const std::string& server, bool may_ask) {
    const std::string folder = crash_folder();
    machine_notes(config, online, server);
    remove_stray_reports(folder);
    // Before prune, so that the new reports count towards the 20, and before waiting_reports, so
    // that they are dealt with at this start and not at the next.
    unclean_exits(folder);
    prune(folder);
    const std::vector<std::string> waiting = waiting_reports(folder);
    if (waiting.empty()) return;

    std::string policy = config.get("network", "crash_reports", "ask");
    if (policy != "ask" && policy != "on" && policy != "off") {
        std::fprintf(stderr, "vorlyn: unknown [network] crash_reports = %s (ask, on, off): ask\n", policy.c_str());
        // A mistyped setting falls back to asking, so it neither sends unasked when offline nor
        // silences the reports.
        policy = "ask";
    }
    std::fprintf(stderr, "vorlyn: %zu crash report(s) waiting (crash_reports = %s)\n", waiting.size(), policy.c_str());
    // Comes before the online case, so "off" keeps reports from being sent there too. The files
    // are not marked and are offered again once the setting changes.
    if (policy == "off") return;

    const std::string env_server = env_text("VL_CRASH_SERVER");
    // Online, the server in use gets the reports and the environment setting has no say; offline,
    // that setting goes before the built-in server.
    const std::string target = online ? server : !env_server.empty() ? env_server : builtin_crash_server();
    // The "insecure" setting is meant for other servers: when the target has the built-in server's
    // host, it is not applied.
    const bool insecure =
        host_of(target) == host_of(builtin_crash_server()) ? false : config.flag("network", "insecure", false);
    // Online, the reports go out without a question even when the setting is "ask"; the question
    // below is for offline starts only.
    if (online || policy == "on") {
        send_reports(waiting, target, insecure, keychip(config));
        return;
    }
    // The reports stay unmarked, so a later start that may ask will bring them up.
    if (!may_ask) return;

    std::string newest_text;
    read_whole(waiting.back(), newest_text);
    const Report newest = parse_report(waiting.back(), newest_text);
    const auto kind = newest.fields.find("kind");
    const bool unclean = kind != newest.fields.end() && kind->second == "unclean-exit";
    const std::string title = tr(unclean ? "vorlyn did not close properly the last time it ran"
                                         : "vorlyn crashed the last time it ran");
    const std::string n = std::to_string(waiting.size());
    const std::string host = host_of(target);
    const std::string question = waiting.size() >= 2
                                     ? tr("Send the $1 crash reports to the developer's server ($2)?", {n, host})
                                     : tr("Send the crash report to the developer's server ($1)?", {host});
    const std::string message = question + " " + tr(kExplanation, {folder});
    // The user sees the full text of the newest report before deciding, the log lines included.
    std::string detail = newest.content;
    if (waiting.size() >= 2) detail = tr("$1 reports are waiting; the newest:", {n}) + "\n\n" + detail;
    // The answer is the index of the button: 0 sends and 1 marks the reports as unsent, so they
    // are not asked about again. With any other result nothing is renamed and the question returns
    // at the next start.
    const int answer = ask(title, message, {tr("Send"), tr("Don't Send")}, detail);
    if (answer == 0) {
        send_reports(waiting, target, insecure, keychip(config));
    } else if (answer == 1) {
        for (const std::string& path : waiting) mark(path, "unsent");
    }
}

}  // namespace vl
