/*
 * Installs the fatal-signal, stop-signal and terminate handlers, keeps this run's marker file and
 * crashes the process on request for tests. crash_install fills g_state and the notes, loads what
 * a handler needs and only then registers the handlers; crash_run_begin and crash_thread_begin do
 * nothing before it. A crash enters on_signal or on_terminate, where g_in_handler lets one thread
 * fill g_ci and call write_report while later ones wait for g_done. Both paths remove the marker
 * before the process ends, so a marker still on disk at a later start means that the run ended in
 * some other way.
 */
#include "base/switches.h"
#include "service/crash_run.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "audio/sound_device.h"
#include "base/crumb.h"
#include "base/thread_begin.h"
#include "data/folders.h"
#include "data/workers.h"
#include "service/presence.h"
#include "service/crash_notes.h"
#include "base/crash_record.h"
#include "service/crash_report.h"
#include "service/crash_state.h"
#include "service/release_check.h"

#ifndef VL_GIT_REVISION
// Twelve zeros, the length that build_note cuts a real revision to, stand in when the build passes
// none.
#define VL_GIT_REVISION "000000000000"
#endif
#ifndef VL_BUILD_TYPE
#define VL_BUILD_TYPE "unknown"
#endif

namespace vl {

namespace crash {

// Shared with the start-up side. Its paths are plain character arrays, so a handler can use them
// without allocating; an empty dir means not installed and an empty marker means that no marker
// file is kept.
State g_state;

namespace {

int64_t g_marker_written = 0;
// The first crash swaps 0 for 1 and owns g_ci, g_walk and g_bt from then on. It is never set back,
// so a process writes at most one report.
std::atomic<int> g_in_handler{0};
std::atomic<bool> g_written{false};
std::atomic<bool> g_done{false};
CrashInfo g_ci;
// 32768 addresses of 8 bytes are 262144 bytes, as much as the whole of g_altstack, so neither this
// array nor g_bt could be a local of the handler. The size lets a runaway recursion be walked a
// long way down.
uint64_t g_walk[32768];
void* g_bt[32768];
// Serves only the thread that calls crash_install, because an alternate stack belongs to one
// thread; crash_thread_begin gives the others theirs.
alignas(16) char g_altstack[262144];

std::string& marker_screen_text() {
    // Allocated once and never freed, so the text still exists while static objects are destroyed
    // at exit.
    static std::string* s = new std::string;
    return *s;
}

std::string& rotated_text() {
    static std::string* s = new std::string;
    return *s;
}

}  // namespace

int64_t marker_written() { return g_marker_written; }
void set_marker_written(int64_t t) { g_marker_written = t; }
std::string& marker_screen() { return marker_screen_text(); }
std::string& rotated_from() { return rotated_text(); }
bool installed() { return g_state.dir[0] != 0; }

int64_t now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

// Callable from a handler, as it needs only unlink and a fixed buffer. Clearing the path makes a
// repeated call do nothing, which matters because crash_run_end, the exit hook and the handlers
// may all get here.
void remove_marker() {
    if (g_state.marker[0]) {
        ::unlink(g_state.marker);
        g_state.marker[0] = 0;
    }
}

void write_marker() {
    if (!g_state.marker[0]) return;
    const int64_t now = now_seconds();
    // The same "key: value" lines as a report header, so that parse_report can read them at a
    // later start. unclean_exits takes the crash time from "alive" and the uptime from "alive"
    // minus "started".
    std::string text = "pid: " + std::to_string(static_cast<long long>(getpid())) + "\nstarted: " +
                       std::to_string(g_state.start) + "\nalive: " + std::to_string(now) + "\nscreen: " +
                       g_state.screen.read() + "\nlog: " + g_state.log + "\nraces: " +
                       std::to_string(g_crash_rire.races.load()) + "\n";
    const std::string head = g_state.head.read();
    // The notes as stored (a value with a line feed spans lines), "log" left out.
    for (size_t at = 0; at < head.size();) {
        size_t end = head.find('\n', at);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(": ");
        const std::string key = colon == std::string::npos ? line : line.substr(0, colon);
        // The log path is already written above from g_state.log; parse_report keeps the last
        // value of a key, so a second line would replace it.
        if (key == "log") continue;
        text += key + ": " + crash_get(key) + "\n";
    }
    // Mode "w" empties the file first: each call writes the marker anew and nothing of the older,
    // perhaps longer, text remains.
    FILE* f = std::fopen(g_state.marker, "w");
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    g_marker_written = now;
}

namespace {

// Copies at most cap - 1 bytes and always ends with a zero: with a cap of 64, a text of 100 bytes
// keeps its first 63. The cap must be at least 1, since cap - 1 would wrap around at 0.
void copy_cut(char* out, size_t cap, const char* text) {
    size_t n = std::strlen(text);
    if (n > cap - 1) n = cap - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Memory-mode writer into a fixed text.
struct TextOut : Out {
    TextOut(char* text, size_t size) {
        str = text;
        cap = size;
        text[0] = 0;
    }
    // Text collects in the writer's own buffer first, so the target is complete only once the
    // writer is gone. Users therefore put it in a block of its own that closes before the text is
    // read.
    ~TextOut() { flush(); }
};

const char* signal_name(int sig) {
    switch (sig) {
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        case SIGFPE: return "SIGFPE";
        case SIGBUS: return "SIGBUS";
        case SIGSEGV: return "SIGSEGV";
        default: return "signal";
    }
}

const char* signal_summary(int sig) {
    switch (sig) {
        case SIGSEGV: return "segmentation fault";
        case SIGBUS: return "bus error";
        case SIGILL: return "illegal instruction";
        case SIGFPE: return "arithmetic exception";
        case SIGABRT: return "abort()";
        default: return "signal";
    }
}

// The signal-independent codes come first. SI_KERNEL is a positive number, so the test for codes
// of 0 and below would not catch it; that test takes what is left of the codes sent by processes,
// such as the one raise() and abort() give.
const char* code_meaning(int sig, int code) {
    if (code == SI_USER) return "sent by kill()";
    if (code == SI_QUEUE) return "sent by sigqueue()";
    if (code == SI_KERNEL) return "SI_KERNEL: sent by the kernel (a protection fault?)";
    if (code <= 0) return "sent by a process";
    switch (sig) {
        case SIGSEGV:
            if (code == SEGV_MAPERR) return "SEGV_MAPERR: no memory mapped at the address";
            if (code == SEGV_ACCERR) return "SEGV_ACCERR: the memory does not allow this access";
            break;
        case SIGBUS:
            if (code == BUS_ADRALN) return "BUS_ADRALN: misaligned address";
            if (code == BUS_ADRERR) return "BUS_ADRERR: the address does not exist (a file mapped past its end?)";
            if (code == BUS_OBJERR) return "BUS_OBJERR: hardware error";
            break;
        case SIGILL:
            if (code == ILL_ILLOPC) return "ILL_ILLOPC: illegal opcode";
            if (code == ILL_ILLTRP) return "ILL_ILLTRP: illegal trap (a brk / ud2: a failed check?)";
            if (code == ILL_PRVOPC) return "ILL_PRVOPC: privileged opcode";
            if (code == ILL_ILLOPN) return "ILL_ILLOPN: illegal operand";
            if (code == ILL_ILLADR) return "ILL_ILLADR: illegal addressing mode";
            if (code == ILL_BADSTK) return "ILL_BADSTK: internal stack error";
            break;
        case SIGFPE:
            if (code == FPE_FLTDIV) return "FPE_FLTDIV: floating-point divide by zero";
            if (code == FPE_FLTINV) return "FPE_FLTINV: invalid floating-point operation";
            if (code == FPE_INTDIV) return "FPE_INTDIV: integer divide by zero";
            if (code == FPE_INTOVF) return "FPE_INTOVF: integer overflow";
            break;
        default: break;
    }
    return "?";
}

// The argument must stay below 1000, because nanosleep refuses a nanosecond part of a full second
// or more.
void nap_ms(long ms) {
    timespec ts{0, ms * 1000000L};
    nanosleep(&ts, nullptr);
}

// A second crash waits up to 5 seconds for the first one's report.
void wait_for_first() {
    // g_written is set once the terminate handler has its report, so the SIGABRT from its own
    // abort() does not wait here. Otherwise 500 naps of 10 ms make the 5 seconds; a crash inside
    // the report writer on the same thread uses them all up, as nobody is left to set g_done.
    if (g_written.load(std::memory_order_acquire)) return;
    for (int i = 0; i < 500 && !g_done.load(std::memory_order_acquire); ++i) nap_ms(10);
}

// Inside a handler the signal is blocked, so the raised one stays pending and strikes when the
// handler returns. With the default action back in place it then ends the process, and the parent
// sees the true signal as the cause of death.
void default_and_raise(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    raise(sig);
}

void fill_common(CrashInfo& ci) {
    ci.time = now_seconds();
    stem(ci.id, ci.time, getpid());
    // The table is rebuilt at crash time so that libraries loaded since crash_install are in it;
    // mark_used and put_where come after this.
    collect_modules();
    ci.tid = thread_id();
    thread_name(ci.thread_name, sizeof ci.thread_name);
}

void mark_frames_used(const CrashInfo& ci) {
    for (int i = 0; i < ci.count; ++i) mark_used(ci.frames[i]);
}

void on_signal(int sig, siginfo_t* info, void* context) {
    // The exchange decides atomically between threads that crash together. The loser must not
    // touch g_ci, which the winner may still be filling.
    if (g_in_handler.exchange(1) == 1 || g_written.load(std::memory_order_acquire)) {
        wait_for_first();
    } else {
        // If the report writer itself hangs, SIGALRM ends the process after 30 seconds instead of
        // leaving it stuck.
        alarm(30);
        CrashInfo& ci = g_ci;
        fill_common(ci);
        ci.kind = sig == SIGABRT ? "abort" : "signal";
        copy_cut(ci.name, sizeof ci.name, signal_name(sig));
        ci.context = context;
        ci.sig = sig;
        uint64_t fp = 0;
        if (context) {
            const greg_t* g = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
            ci.pc = static_cast<uint64_t>(g[REG_RIP]);
            ci.sp = static_cast<uint64_t>(g[REG_RSP]);
            fp = static_cast<uint64_t>(g[REG_RBP]);
            // For these two signals si_addr is the memory address that was touched; for SIGILL and
            // SIGFPE it is the instruction, which pc already tells.
            if ((sig == SIGSEGV || sig == SIGBUS) && info) {
                ci.has_addr = true;
                ci.addr = reinterpret_cast<uint64_t>(info->si_addr);
                if (g[REG_TRAPNO] == 14) {  // a page fault: its error code tells the access
                    const uint64_t err = static_cast<uint64_t>(g[REG_ERR]);
                    // The instruction-fetch bit is tested first, then the write bit; neither means
                    // a read. An error code of 0x6 has 0x2 set and gives "write", 0x14 gives
                    // "execute" and 0x4 gives "read".
                    ci.access = (err & 0x10) ? "execute" : (err & 0x2) ? "write" : "read";
                }
            }
        } else if ((sig == SIGSEGV || sig == SIGBUS) && info) {
            ci.has_addr = true;
            ci.addr = reinterpret_cast<uint64_t>(info->si_addr);
        }
        if (info) {
            TextOut d(ci.detail, sizeof ci.detail);
            d.put("si_code: ");
            d.dec(info->si_code);
            d.put(" (");
            d.put(code_meaning(sig, info->si_code));
            d.ch(')');
            // The sender's pid is only there for signals sent by a process. In a kernel-made fault
            // the same bytes hold part of the address.
            if (info->si_code == SI_USER || info->si_code <= 0) {
                d.put(", from pid ");
                d.dec(info->si_pid);
            }
            d.ch('\n');
        }
        // The unwinder reads through the signal frame; its frame at pc starts the crashed stack. Without a
        // pc the handler's own frames are all there is.
        int n = backtrace(g_bt, 32768);
        // Index of the crashed frame in the unwinder's list; -1 when the unwinder did not pass
        // through it.
        int from = -1;
        if (ci.pc)
            for (int i = 0; i < n; ++i)
                if (reinterpret_cast<uint64_t>(g_bt[i]) == ci.pc) {
                    from = i;
                    break;
                }
        int count = 0;
        if (from >= 0) {
            // Starting at the crashed frame drops the handler's own frames: with pc at index 3 of
            // 10 addresses, 7 are kept.
            for (int i = from; i < n; ++i) g_walk[count++] = reinterpret_cast<uint64_t>(g_bt[i]);
            ci.frames_from = "the unwinder from the signal's registers";
        } else if (ci.pc) {
            // The unwinder never reached pc, so the chain of saved frame pointers is followed
            // instead. The return-address register is passed as 0 because x86-64 has none; return
            // addresses lie on the stack.
            count = fp_walk(ci.pc, fp, 0, g_walk, 32768, &ci.lr_index);
            ci.frames_from = "the frame pointers from the signal's registers";
        } else {
            for (int i = 0; i < n; ++i) g_walk[count++] = reinterpret_cast<uint64_t>(g_bt[i]);
            ci.frames_from = "backtrace() in the handler";
        }
        keep_frames(ci, g_walk, count);
        // lr_index counts in the full walk, while ci.frames may have lost its middle in
        // keep_frames. An index at or past the gap or the end would point at another frame, so it
        // is dropped.
        if (ci.lr_index >= ci.count || (ci.gap >= 0 && ci.lr_index >= ci.gap)) ci.lr_index = -1;
        mark_frames_used(ci);
        {
            TextOut s(ci.summary, sizeof ci.summary);
            s.put(signal_summary(sig));
            if (ci.has_addr) {
                s.put(" at ");
                s.hex(ci.addr);
            }
            if (ci.pc) {
                s.put(", pc ");
                s.flush();
                put_where(s, ci.pc, true);
            }
        }
        write_report(ci);
        // Set only after write_report has returned: the threads in wait_for_first may end the
        // process as soon as they see it.
        g_done.store(true, std::memory_order_release);
    }
    // The crash has been dealt with here, so the next start need not make an unclean-exit report
    // of the same run as well.
    remove_marker();
    // Under the crash test the process ends with a plain exit code, for example 128 + 11 = 139 for
    // SIGSEGV, instead of dying by the signal.
    if (g_state.test_exit.load()) _exit(128 + sig);
    alarm(0);
    default_and_raise(sig);
}

void on_stop_signal(int sig) {
    // Being asked to stop counts as a normal exit. The default action runs no exit hooks, so the
    // marker has to go here.
    remove_marker();
    default_and_raise(sig);
}

void on_terminate() {
    static char summary[512];
    static char code[128];
    copy_cut(summary, sizeof summary, "std::terminate called");
    code[0] = 0;
    const char* kind = "terminate";
    // Without an exception in flight, as when a joinable std::thread is destroyed, this is null
    // and the kind stays "terminate".
    if (std::exception_ptr e = std::current_exception()) {
        kind = "exception";
        try {
            // Throwing it again is the way to get from an exception_ptr to the type and the
            // message; both catch clauses together let nothing out.
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(typeid(ex).name(), nullptr, nullptr, &status);
            // The raw type name is used when demangling fails. The buffer comes from malloc, hence
            // free below, which accepts null.
            copy_cut(code, sizeof code, status == 0 && demangled ? demangled : typeid(ex).name());
            std::free(demangled);
            std::snprintf(summary, sizeof summary, "uncaught exception: %s", ex.what());
        } catch (...) {
            copy_cut(code, sizeof code, "unknown");
            copy_cut(summary, sizeof summary, "uncaught exception of unknown type");
        }
    }
    if (g_in_handler.exchange(1) == 1 || g_written.load(std::memory_order_acquire)) {
        wait_for_first();
    } else {
        alarm(30);
        CrashInfo& ci = g_ci;
        fill_common(ci);
        ci.kind = kind;
        copy_cut(ci.name, sizeof ci.name, code);
        copy_cut(ci.summary, sizeof ci.summary, summary);
        // The limit equals the size of ci.frames, so the list fits whole and needs neither
        // keep_frames nor a gap.
        const int n = backtrace(g_bt, 64);
        for (int i = 0; i < n; ++i) ci.frames[i] = reinterpret_cast<uint64_t>(g_bt[i]);
        ci.count = n;
        ci.gap = -1;
        ci.omitted = 0;
        ci.lr_index = -1;
        ci.frames_from = "backtrace() in the terminate handler";
        mark_frames_used(ci);
        write_report(ci);
        // Set before abort() below: its SIGABRT enters on_signal, which then writes no second
        // report and does not wait.
        g_written.store(true, std::memory_order_release);
        g_done.store(true, std::memory_order_release);
    }
    remove_marker();
    // 128 + 6, the same code that a SIGABRT gives in on_signal.
    if (g_state.test_exit.load()) _exit(134);
    std::abort();
}

void at_exit_clean() { remove_marker(); }

std::string os_summary() {
    utsname u{};
    if (uname(&u) != 0) return "?";
    return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

std::string build_note() {
    std::string version = program_version();
    // The date and time are those at which this source was compiled, not those of the link.
    std::string note = version + ", git " + std::string(VL_GIT_REVISION).substr(0, 12) + ", built " + __DATE__ +
                       " " + __TIME__ + ", gcc " + __VERSION__ + ", " + VL_BUILD_TYPE;
#ifdef NDEBUG
    note += " (NDEBUG)";
#endif
    return note;
}

std::string build_id_note() {
    // Needs collect_modules to have run; the executable is entry 0 of its table.
    if (g_nmods == 0) return {};
    const Module& m = g_mods[0];
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (uint32_t i = 0; i < m.build_id_len; ++i) {
        // High half first, then the low half: the byte 0xa3 becomes "a3".
        id += kHex[m.build_id[i] >> 4];
        id += kHex[m.build_id[i] & 15];
    }
    char load[32];
    std::snprintf(load, sizeof load, "0x%llx", static_cast<unsigned long long>(m.load));
    std::string note = "build-id " + (id.empty() ? std::string("?") : id) + " (x86_64), text at " + load;
    return note.substr(0, 511);
}

void read_test_at() {
    const std::optional<std::string> env = switch_value("VL_CRASH_TEST_AT");
    if (!env) return;
    const std::string& v = *env;
    // The form is "screen:kind" or "screen+N:kind". The last colon splits, so a screen name may
    // hold colons itself: "menu+5:abort" gives the screen "menu", 5 in test_at_after and the kind
    // "abort". A text without a colon, or with nothing before it, is ignored.
    const size_t colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0) return;
    std::string screen = v.substr(0, colon);
    const size_t plus = screen.find('+');
    if (plus != std::string::npos) {
        g_state.test_at_after = std::atoll(screen.c_str() + plus + 1);
        screen.resize(plus);
    }
    copy_cut(g_state.test_at, sizeof g_state.test_at, screen.c_str());
    copy_cut(g_state.test_at_kind, sizeof g_state.test_at_kind, v.c_str() + colon + 1);
}

// The crash of the test kinds outside the table; kept from the sanitizer, which would end the process first.
// Both the pointer and the store are volatile: a store through a pointer known to be null is undefined, and
// an optimising compiler may drop it (and the call) and go straight on to the abort() after it.
__attribute__((noinline, no_sanitize("undefined"))) void store_through_null() {
    volatile int* volatile null = nullptr;
    *null = 1;
}

// An owner of a thread's malloc'd alternate stack: at thread exit it switches the stack off, then frees it.
struct ThreadAltStack {
    void* stack = nullptr;
    ~ThreadAltStack() {
        if (!stack) return;
        stack_t off{};
        // Freed while still registered, the memory could be reused and then overwritten by a
        // signal that arrives late in the thread's exit.
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(stack);
    }
};

}  // namespace
}  // namespace crash

using namespace crash;

void crash_install() {
    if (installed()) return;
    g_state.start = now_seconds();
    // The folder is made here, once; reports and markers only write into it (a folder that cannot be made
    // leaves them unwritten, and the run goes on).
    const std::string dir = user_dir();
    // From here on installed() is true, provided that user_dir gave a path.
    copy_cut(g_state.dir, sizeof g_state.dir, dir.c_str());
    std::error_code ec;
    std::filesystem::create_directories(g_state.dir, ec);
    read_test_at();
    crash_set("version", program_version());
    set_machine_program_version(program_version());
    crash_set("platform", "linux-x86_64");
    // waiting_reports marks reports of a "test" run as local and does not send them. Unless the
    // "run" note is changed later, a crash of this process stays on this machine.
    crash_set("run", "test");
    crash_set("os", os_summary());
    crash_set("build", build_note());
    // Has to come before the executable's name and build_id_note, which read entry 0 of the table.
    collect_modules();
    if (g_nmods > 0) {
        g_state.main_pref = g_mods[0].text_link;
        copy_cut(g_state.exe_name, sizeof g_state.exe_name, g_mods[0].name);
    }
    crash_set("build_id", build_id_note());

    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder before a handler needs it

    stack_t ss{};
    ss.ss_sp = g_altstack;
    ss.ss_size = sizeof g_altstack;
    sigaltstack(&ss, nullptr);

    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        struct sigaction sa {};
        sa.sa_sigaction = on_signal;
        // SA_ONSTACK matters for a stack overflow: the ordinary stack has no room left for a
        // handler's frame, and without another stack the kernel would end the process with no
        // report.
        sa.sa_flags = SA_ONSTACK | SA_SIGINFO;
        // The other fatal signals stay unblocked in the handler, so a different fault inside it
        // enters on_signal again and takes the waiting path.
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // Only a signal still at its default is taken over. One set to be ignored, as nohup does
        // with SIGHUP, or handled elsewhere keeps its setting.
        if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    // A write to a closed pipe or socket fails with EPIPE instead of ending the process without a report.
    struct sigaction pipe_old {};
    if (sigaction(SIGPIPE, nullptr, &pipe_old) == 0 && !(pipe_old.sa_flags & SA_SIGINFO) &&
        pipe_old.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
    install_peek();
    std::set_terminate(on_terminate);
    // Alternate stacks are per thread, so both hooks have new threads call crash_thread_begin for
    // themselves.
    parallel_thread_hook(crash_thread_begin);
    set_thread_begin_hook(crash_thread_begin);
    crumb("start: %s %s, %s", "linux-x86_64", program_version().c_str(), os_summary().c_str());
}

void crash_thread_begin() {
    if (!installed()) return;
    // Its destructor runs when this thread ends and gives the stack back.
    thread_local ThreadAltStack owner;
    thread_local bool done = false;
    if (done) return;
    // Set before the attempt, so a thread where it fails does not try again on later calls.
    done = true;
    stack_t old{};
    // A thread that already has an alternate stack keeps it, as the installing thread does with
    // g_altstack.
    if (sigaltstack(nullptr, &old) == 0 && !(old.ss_flags & SS_DISABLE)) return;
    void* mem = std::malloc(131072);
    if (!mem) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = 131072;
    if (sigaltstack(&ss, nullptr) != 0) {
        std::free(mem);
        return;
    }
    // Ownership passes only now that the kernel has accepted the stack; both failure paths above
    // leave owner empty, and its destructor then does nothing.
    owner.stack = mem;
}

void crash_log_file(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        // An older ".1" file is replaced, so one previous log is kept. The path is remembered only
        // when the move worked, because log_section then looks for the last run's lines in the
        // ".1" file.
        std::filesystem::rename(path, path + ".1", ec);
        if (!ec) rotated_from() = path;
    }
    copy_cut(g_state.log, sizeof g_state.log, path.c_str());
    crash_set("log", path);
}

std::string crash_log_path() { return g_state.log; }
std::string crash_rotated_from() { return rotated_from(); }

void crash_test(const std::string& kind) {
    // Must come before the crash, since the handlers read it to choose the exit code.
    g_state.test_exit.store(true);
    crash_set("run", "crash-test");
    crumb("crash test: %s", kind.c_str());
    std::fprintf(stderr, "vorlyn: --crash-test %s\n", kind.c_str());
    if (kind == "abort") std::abort();
    // Meant to leave uncaught and reach on_terminate; a caller that catches it would defeat the
    // test.
    if (kind == "throw") throw std::runtime_error("--crash-test throw");
    if (kind == "stack") {
        std::fprintf(stderr, "%d\n", deep(0));
    } else if (kind == "worker-stack") {
        run_async([] { std::fprintf(stderr, "%d\n", deep(0)); });
        // The crash happens on the worker thread, so this one must stay alive until the process
        // ends.
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    } else if (kind == "audio-stack") {
        sound_device_cost_hook([](double, int) { std::fprintf(stderr, "%d\n", deep(0)); });
        // When no sound device opens, the callback cannot run and the test falls through to the
        // null store, so the process crashes all the same.
        if (sound_device_open())
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    store_through_null();
    std::abort();
}

void crash_run_begin() {
    if (!installed() || g_state.marker[0]) return;
    const std::string path = std::string(g_state.dir) + "/running-" + std::to_string(static_cast<long long>(getpid())) + ".txt";
    // The path must be set before write_marker, which does nothing while it is empty.
    copy_cut(g_state.marker, sizeof g_state.marker, path.c_str());
    write_marker();
    std::atexit(at_exit_clean);
}

void crash_run_end() { remove_marker(); }

std::string crash_run_marker() { return g_state.marker; }

}  // namespace vl
