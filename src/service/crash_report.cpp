/*
 * Writes the crash report from inside the failing process, so it works with fixed static buffers,
 * direct system calls and its own number formatting. collect_modules fills the module table from
 * /proc/self/maps, and the stack sections look addresses up in it. write_report sends the sections
 * through Out into a temporary file and renames it into place. The stacks come before the module
 * list, because they mark the modules in use. Other threads show a stack only if install_peek ran
 * earlier. The buffers are shared, so one report can be written at a time.
 */
#include "service/crash_report.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "base/crumb.h"
#include "base/crash_record.h"
#include "base/paths.h"
#include "service/crash_state.h"

namespace vl::crash {

// The first g_nmods entries are valid. collect_modules starts the table anew, and add_module moves
// the executable to the front.
Module g_mods[kMaxModules];
int g_nmods = 0;

namespace {

size_t text_len(const char* s) { return std::strlen(s); }

// Copies at most cap - 1 bytes and a terminating zero.
void copy_cut(char* out, size_t cap, const char* text) {
    size_t n = text_len(text);
    // cap must be at least 1, or cap - 1 would wrap to a huge size.
    if (n > cap - 1) n = cap - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, text_len(prefix)) == 0; }

// Backslashes separate too. A path that ends in a separator gives an empty name, which add_module
// replaces by "?".
const char* last_component(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Reads lines of a file descriptor through a fixed buffer; lines longer than the line buffer are cut.
char g_read_buf[4096];

struct LineReader {
    explicit LineReader(int f) : fd(f) {}
    int fd;
    // All readers share this one buffer, so a reader must be finished before the next one starts.
    char* buf = g_read_buf;
    static constexpr size_t kSize = sizeof g_read_buf;
    size_t have = 0, at = 0;
    bool eof = false;

    // Gives false only when the end comes before any character. An empty line gives true with
    // empty text, and a last line without a line break is still returned.
    bool next(char* line, size_t cap) {
        size_t n = 0;
        bool any = false;
        for (;;) {
            if (at == have) {
                if (eof) break;
                const ssize_t r = ::read(fd, buf, kSize);
                // A read error is treated like the end of the file, so the caller's loop ends in
                // both cases.
                if (r <= 0) {
                    eof = true;
                    break;
                }
                have = static_cast<size_t>(r);
                at = 0;
            }
            any = true;
            const char c = buf[at++];
            if (c == '\n') break;
            // Characters past the line buffer are read and dropped, so the next call starts at the
            // next line and not in the rest of this one.
            if (n + 1 < cap) line[n++] = c;
        }
        line[n] = 0;
        return any;
    }
};

// Moves p to the first character that is not a lower-case hex digit. For "7f12-7f34" it returns
// 0x7f12 and leaves p at the dash; with no digit at all it returns 0 and p stays.
uint64_t parse_hex(const char*& p) {
    uint64_t v = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + static_cast<uint64_t>(c - 'a' + 10);
        else
            return v;
    }
}

// The value in kB of a "Name:   123 kB" line of /proc/self/status, in bytes; false when absent.
bool status_kb(const char* line, const char* name, uint64_t& bytes) {
    if (!starts_with(line, name)) return false;
    const char* p = line + text_len(name);
    while (*p == ' ' || *p == '\t') ++p;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    // The kernel's kB are units of 1024, so 123 kB gives 125952 bytes.
    bytes = v * 1024;
    return true;
}

// Static, so that these work areas take no room on what may be a small signal stack.
Elf64_Phdr g_phdrs[64];
char g_note[1024];
char g_exe_path[1024];
char g_line[1200];

// Adds the ELF image mapped at start, with its code range and build id taken from the headers in
// memory. The slot counts only when g_nmods is raised at the end, so each return before that
// leaves the table as it was.
void add_module(uint64_t start, const char* path) {
    if (g_nmods >= kMaxModules) return;
    for (int i = 0; i < g_nmods; ++i)
        if (g_mods[i].load == start) return;
    Elf64_Ehdr eh;
    // Read through the kernel, so a mapping that cannot be read makes the module drop out and does
    // not fault a second time.
    if (!read_memory(start, &eh, sizeof eh)) return;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return;
    // Headers past the 64th are ignored, to fit g_phdrs.
    const int phnum = eh.e_phnum < 64 ? eh.e_phnum : 64;
    if (eh.e_phentsize != sizeof(Elf64_Phdr) || phnum == 0) return;
    if (!read_memory(start + eh.e_phoff, g_phdrs, sizeof(Elf64_Phdr) * static_cast<size_t>(phnum))) return;
    uint64_t min_vaddr = UINT64_MAX;
    for (int i = 0; i < phnum; ++i)
        if (g_phdrs[i].p_type == PT_LOAD && g_phdrs[i].p_vaddr < min_vaddr) min_vaddr = g_phdrs[i].p_vaddr;
    if (min_vaddr == UINT64_MAX) return;
    // The lowest load address rounded down to its 4096-byte page is where the mapped image begins:
    // 0x400040 gives 0x400000. The difference to start is the shift to add to each address in the
    // headers, and it is 0 for an image mapped where it was linked.
    const uint64_t link_base = min_vaddr & ~uint64_t{0xfff};
    const uint64_t bias = start - link_base;
    Module& m = g_mods[g_nmods];
    m = Module{};
    m.load = start;
    m.text_link = link_base;
    for (int i = 0; i < phnum; ++i) {
        const Elf64_Phdr& ph = g_phdrs[i];
        // Only the first executable segment counts as the module's code, and module_of tests
        // against that range alone.
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) && m.text_size == 0) {
            m.text_start = bias + ph.p_vaddr;
            m.text_size = ph.p_memsz;
        } else if (ph.p_type == PT_NOTE && m.build_id_len == 0) {
            const size_t size = ph.p_filesz < sizeof g_note ? ph.p_filesz : sizeof g_note;
            if (!read_memory(bias + ph.p_vaddr, g_note, size)) continue;
            size_t at = 0;
            // A note is a 12-byte header, then the name and the data, each padded to 4 bytes. With
            // the 4-byte name "GNU" and its zero, the data begins 16 bytes after the note.
            while (at + 12 <= size) {
                uint32_t namesz, descsz, type;
                std::memcpy(&namesz, g_note + at, 4);
                std::memcpy(&descsz, g_note + at + 4, 4);
                std::memcpy(&type, g_note + at + 8, 4);
                const size_t name_at = at + 12;
                const size_t desc_at = name_at + ((namesz + 3) & ~3u);
                // A note that runs past what was read ends the search, so nothing is copied from
                // beyond the buffer.
                if (desc_at + descsz > size) break;
                if (type == NT_GNU_BUILD_ID && namesz == 4 && std::memcmp(g_note + name_at, "GNU", 4) == 0) {
                    // A longer id is cut to its first 20 bytes.
                    m.build_id_len = descsz < 20 ? descsz : 20;
                    std::memcpy(m.build_id, g_note + desc_at, m.build_id_len);
                    break;
                }
                at = desc_at + ((descsz + 3) & ~3u);
            }
        }
    }
    // Without a code segment no address could be matched to the module, so it is not kept.
    if (m.text_size == 0) return;
    // Names in brackets such as [vdso] are not paths and stay whole.
    copy_cut(m.name, sizeof m.name, path[0] == '/' ? last_component(path) : path);
    if (m.name[0] == 0) copy_cut(m.name, sizeof m.name, "?");
    m.system = starts_with(path, "/usr/lib/") || starts_with(path, "/lib/") || starts_with(path, "/lib64/") ||
               path[0] == '[';
    // The executable goes first.
    if (path[0] == '/' && g_exe_path[0] && std::strcmp(path, g_exe_path) == 0 && g_nmods > 0) {
        // m refers to the slot at g_nmods, which the first step of the shift overwrites, so the
        // entry is copied out before.
        const Module exe = m;
        for (int i = g_nmods; i > 0; --i) g_mods[i] = g_mods[i - 1];
        g_mods[0] = exe;
    }
    ++g_nmods;
}

// Finds the module whose code holds the address; data addresses give null. Subtracting the start
// before comparing avoids a sum that could wrap.
Module* module_of(uint64_t addr) {
    for (int i = 0; i < g_nmods; ++i)
        if (addr >= g_mods[i].text_start && addr - g_mods[i].text_start < g_mods[i].text_size) return &g_mods[i];
    return nullptr;
}

void put_build_id(Out& out, const Module& m) {
    static const char kHex[] = "0123456789abcdef";
    for (uint32_t i = 0; i < m.build_id_len; ++i) {
        out.ch(kHex[m.build_id[i] >> 4]);
        out.ch(kHex[m.build_id[i] & 15]);
    }
}

// Days since 1970-01-01 to a civil date.
void civil(int64_t days, int64_t& y, int& m, int& d) {
    // Years are counted from March, which puts the leap day last, so January and February add 1 to
    // the year at the end. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1
    // January 1970.
    const int64_t z = days + 719468;
    // The correction makes the division round down for days before the first era, where plain
    // division would round towards zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

struct Civil {
    int64_t year;
    int month, day, hour, minute, second;
};

Civil civil_of(int64_t t) {
    int64_t days = t / 86400, secs = t % 86400;
    // The remainder of a negative time is negative. For -1 the seconds become 86399 and the day
    // -1, which is 23:59:59 on 31 December 1969.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    Civil c{};
    civil(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

// Returns the place after the two digits, so that calls can be chained; no terminating zero is
// written.
char* put2(char* p, int v) {
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

char* put_year(char* p, int64_t y) {
    // A year that does not fit four digits is written as 0000, which keeps the length of the text
    // fixed for the callers' buffers.
    if (y < 0 || y > 9999) y = 0;
    *p++ = static_cast<char>('0' + y / 1000);
    *p++ = static_cast<char>('0' + y / 100 % 10);
    return put2(p, static_cast<int>(y % 100));
}

// --- other threads' stacks -------------------------------------------------------------------------------

constexpr int kPeekFrames = 24;

// The one slot through which a thread is asked for its stack. The asker stores a request, and the
// thread claims it by setting it back to 0, fills frames and count, and stores done last. So only
// one thread may ask at a time, and frames are valid once done equals the sequence asked for.
struct Peek {
    std::atomic<uint64_t> request{0};  // (sequence << 32) | tid of the thread asked; 0 for none
    std::atomic<uint32_t> done{0};     // sequence of the answer stored
    uint64_t frames[kPeekFrames];
    int count = 0;
};
Peek g_peek;
// 0 until install_peek succeeds, and then peek_thread answers 0 for every thread.
int g_peek_signal = 0;

// The handler of the peek signal: the thread asked walks its own stack from the interrupted registers.
void on_peek(int, siginfo_t*, void* context) {
    // The interrupted code may be about to read errno, so each way out of the handler puts the old
    // value back.
    const int saved_errno = errno;
    const uint64_t req = g_peek.request.load(std::memory_order_acquire);
    // A signal that arrives after its request was withdrawn, or in a thread that was not asked,
    // does nothing.
    if (req == 0 || static_cast<uint32_t>(req) != static_cast<uint32_t>(thread_id())) {
        errno = saved_errno;
        return;
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
    const uint64_t pc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    const uint64_t fp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RBP]);
    uint64_t frames[kPeekFrames];
    int count = 0;
    void* raw[kPeekFrames + 16];
    // The trace begins in the handler itself, so 16 more entries are taken and everything before
    // the interrupted pc is dropped.
    const int n = backtrace(raw, kPeekFrames + 16);
    for (int i = 0; i < n; ++i)
        if (reinterpret_cast<uint64_t>(raw[i]) == pc) {
            for (int j = i; j < n && count < kPeekFrames; ++j) frames[count++] = reinterpret_cast<uint64_t>(raw[j]);
            break;
        }
    // When the trace does not contain the pc, the frame pointer chain is followed instead.
    if (count == 0) count = fp_walk(pc, fp, 0, frames, kPeekFrames, nullptr);
    uint64_t expected = req;
    // Only a claim that succeeds may write the answer. If the asker has given up, the request is
    // no longer there and the shared frames stay untouched.
    if (g_peek.request.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
        std::memcpy(g_peek.frames, frames, sizeof(uint64_t) * static_cast<size_t>(count));
        g_peek.count = count;
        // Stored after the frames with release order, so an asker that sees this sequence sees the
        // frames too.
        g_peek.done.store(static_cast<uint32_t>(req >> 32), std::memory_order_release);
    }
    errno = saved_errno;
}

void nap_ms(long ms) {
    timespec ts{0, ms * 1000000L};
    nanosleep(&ts, nullptr);
}

// Asks the thread for its stack; the number of frames (0 when it did not answer within 100 ms).
int peek_thread(uint64_t tid, uint32_t seq) {
    if (g_peek_signal == 0) return 0;
    // Cleared first, so an earlier answer cannot be taken for this one.
    g_peek.done.store(0, std::memory_order_relaxed);
    // Sequence 3 for thread 5000 makes 0x300001388. The sequence tells two requests to the same
    // thread apart.
    const uint64_t req = (uint64_t{seq} << 32) | (tid & 0xffffffffu);
    // The request must stand before the signal goes out, as the handler looks at it at once.
    g_peek.request.store(req, std::memory_order_release);
    // The signal cannot be sent, for example because the thread has ended, so the request is taken
    // back.
    if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(tid), g_peek_signal) != 0) {
        g_peek.request.store(0);
        return 0;
    }
    for (int i = 0; i < 100; ++i) {
        if (g_peek.done.load(std::memory_order_acquire) == seq) return g_peek.count;
        nap_ms(1);
    }
    uint64_t expected = req;
    // If the exchange succeeds, the thread had not claimed the request, and a late handler finds 0
    // and returns.
    if (g_peek.request.compare_exchange_strong(expected, 0)) return 0;  // withdrawn unanswered
    for (int i = 0; i < 100; ++i) {  // claimed just now: its answer is on the way
        if (g_peek.done.load(std::memory_order_acquire) == seq) return g_peek.count;
        nap_ms(1);
    }
    return 0;
}

// The record layout of the getdents64 system call. The name runs on past the one character
// declared, and reclen leads to the next record.
struct Dirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

constexpr int kMaxTids = 4096;
uint64_t g_tids[kMaxTids];

// Fills g_tids and returns how many were found, or -1 when the folder cannot be opened. The system
// call is made directly, which avoids the memory that opendir would allocate.
int list_threads() {
    const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    static char dbuf[4096];
    int n = 0;
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, dbuf, sizeof dbuf);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* d = reinterpret_cast<const Dirent64*>(dbuf + at);
            // Done before the tests, so a skipped entry such as "." cannot hold the loop at the
            // same record.
            at += d->reclen;
            if (d->name[0] < '0' || d->name[0] > '9') continue;
            uint64_t tid = 0;
            for (const char* p = d->name; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + static_cast<uint64_t>(*p - '0');
            // Threads past the table's 4096 places are left out, and the count returned leaves
            // them out too.
            if (n < kMaxTids) g_tids[n++] = tid;
        }
    }
    ::close(fd);
    // Ascending ids: the main thread (the process id) first.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && g_tids[j - 1] > g_tids[j]; --j) {
            const uint64_t t = g_tids[j];
            g_tids[j] = g_tids[j - 1];
            g_tids[j - 1] = t;
        }
    return n;
}

// The name of a thread of this process from /proc; empty when it cannot be read.
void task_name(uint64_t tid, char* out, size_t cap) {
    char path[64] = "/proc/self/task/";
    char digits[24];
    int nd = 0;
    // The digits come out lowest first and are copied back in reverse; the do loop gives 0 one
    // digit.
    do {
        digits[nd++] = static_cast<char>('0' + tid % 10);
        tid /= 10;
    } while (tid);
    size_t at = text_len(path);
    while (nd) path[at++] = digits[--nd];
    // Six bytes, so the terminating zero is copied with the name.
    std::memcpy(path + at, "/comm", 6);
    out[0] = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const ssize_t r = ::read(fd, out, cap - 1);
    ::close(fd);
    // The kernel ends the name with a line break, which would split the report's line. A failed
    // read gives an empty name.
    size_t n = r > 0 ? static_cast<size_t>(r) : 0;
    while (n && (out[n - 1] == '\n' || out[n - 1] == '\r')) --n;
    out[n] = 0;
}

// --- report sections ------------------------------------------------------------------------------------

struct RegOut {
    Out& out;
    int on_line = 0;
    // Pads names to five characters and breaks the line after four registers. The 18 values of
    // put_registers fill four lines and leave two on a fifth, which end() closes.
    void r(const char* name, uint64_t value) {
        out.put("  ");
        out.put(name);
        for (size_t i = text_len(name); i < 5; ++i) out.ch(' ');
        out.ch(' ');
        out.hex16(value);
        if (++on_line == 4) {
            out.ch('\n');
            on_line = 0;
        }
    }
    void end() {
        if (on_line) out.ch('\n');
        on_line = 0;
    }
};

void put_registers(Out& out, const CrashInfo& ci) {
    if (!ci.context) {
        out.put("\nregisters: (none: not a signal)\n");
        return;
    }
    const auto* uc = static_cast<const ucontext_t*>(ci.context);
    const greg_t* g = uc->uc_mcontext.gregs;
    out.put("\nregisters:\n");
    RegOut r{out};
    static const struct {
        const char* name;
        int reg;
    } kRegs[] = {{"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},
                 {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP}, {"r8", REG_R8},   {"r9", REG_R9},
                 {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14},
                 {"r15", REG_R15}, {"rip", REG_RIP}};
    for (const auto& reg : kRegs) r.r(reg.name, static_cast<uint64_t>(g[reg.reg]));
    // Only the low 32 bits of the flags are shown.
    r.r("flags", static_cast<uint64_t>(g[REG_EFL]) & 0xffffffffu);
    r.end();
    out.put("  err ");
    out.hex(static_cast<uint64_t>(g[REG_ERR]));
    out.put("  trapno ");
    out.hex(static_cast<uint64_t>(g[REG_TRAPNO]));
    // For a page fault cr2 is the address that was touched, and err holds the processor's error
    // bits.
    out.put("  cr2 ");
    out.hex(static_cast<uint64_t>(g[REG_CR2]));
    out.ch('\n');
}

void put_byte(Out& out, int b) {
    static const char kHex[] = "0123456789abcdef";
    // -1 stands for a byte that could not be read.
    if (b < 0) {
        out.put("??");
        return;
    }
    out.ch(kHex[b >> 4]);
    out.ch(kHex[b & 15]);
}

void put_code(Out& out, uint64_t pc) {
    // An address in the first page is a jump through a null or nearly null pointer. Returning here
    // also keeps pc - 32 from wrapping below zero.
    if (pc <= 0xfff) {
        out.put("\ncode at pc: (pc ");
        out.hex(pc);
        out.put(": no code there)\n");
        return;
    }
    // Half of the 64 bytes lie before pc, so pc is the first byte of the third line.
    const uint64_t start = pc - 32;
    out.put("\ncode at pc (64 bytes from ");
    out.hex(start);
    out.put(", [..] = the byte at pc):\n");
    for (int line = 0; line < 4; ++line) {
        const uint64_t at = start + static_cast<uint64_t>(line) * 16;
        unsigned char bytes[16];
        int value[16];
        if (read_memory(at, bytes, 16)) {
            for (int i = 0; i < 16; ++i) value[i] = bytes[i];
        } else {
            // When a line cannot be read whole it is tried byte by byte, so a line that runs into
            // unmapped memory still shows its readable part.
            for (int i = 0; i < 16; ++i) value[i] = read_memory(at + static_cast<uint64_t>(i), bytes, 1) ? bytes[0] : -1;
        }
        out.put("  ");
        out.hex16(at);
        out.ch(':');
        // The closing bracket takes the place of the space before the next byte, which keeps the
        // columns aligned.
        bool closed = false;
        for (int i = 0; i < 16; ++i) {
            const uint64_t a = at + static_cast<uint64_t>(i);
            if (a == pc)
                out.ch('[');
            else if (!closed)
                out.ch(' ');
            closed = false;
            put_byte(out, value[i]);
            if (a == pc) {
                out.ch(']');
                closed = true;
            }
        }
        out.ch('\n');
    }
}

void put_stack(Out& out, const CrashInfo& ci) {
    out.put("\nstack (");
    out.put(ci.frames_from);
    out.put("):\n");
    if (ci.count == 0) out.put("  (none)\n");
    for (int32_t i = 0; i < ci.count; ++i) {
        // gap is the index of the first frame kept after the cut, or -1 when nothing was left out,
        // and then it matches no index.
        if (i == ci.gap) {
            out.put("  ... ");
            out.dec(ci.omitted);
            // Tells a walk that hit its own limit. The pc and 32767 steps make 32768 frames; 64
            // are kept and 32704 omitted, and 48 + 32704 is 32752, just above the number tested.
            out.put(ci.gap + ci.omitted > 32751 ? " frames left out (the walk stopped there) ...\n"
                                                : " frames left out ...\n");
        }
        // Frames after the cut keep their true numbers: with gap 48 and 36 omitted, index 48 is
        // printed as #84.
        const int64_t n = ci.gap >= 0 && i >= ci.gap ? i + ci.omitted : i;
        put_frame(out, n, ci.frames[i]);
        if (i == ci.lr_index) out.put("     (from lr: the caller if #0 has not saved it yet)\n");
    }
}

void put_stack_memory(Out& out, uint64_t sp) {
    if (sp == 0) return;
    out.put("\nstack memory (256 bytes at sp ");
    out.hex(sp);
    out.put("):\n");
    for (int i = 0; i < 32; ++i) {
        const uint64_t at = sp + static_cast<uint64_t>(i) * 8;
        out.put("  ");
        out.hex16(at);
        out.put(": ");
        uint64_t v;
        if (!read_memory(at, &v, 8)) {
            out.put("??\n");
            continue;
        }
        out.hex16(v);
        // A value inside a module's code may be a return address, so its place is named. This
        // helps where the frame chain is broken.
        if (module_of(v)) {
            out.put("  ");
            put_where(out, v, true);
        }
        out.ch('\n');
    }
}

void put_threads(Out& out, uint64_t crashed_tid) {
    const int n = list_threads();
    if (n < 0) return;
    out.put("\nthreads (");
    out.dec(n);
    out.put("; the other threads' stacks as each walked its own on a signal):\n");
    // Raised before each request, so each thread asked gets a number of its own to answer with.
    static uint32_t seq = 0;
    char name[64];
    // The heading gives the full count, but at most 96 threads are listed.
    for (int i = 0; i < n && i < 96; ++i) {
        const uint64_t tid = g_tids[i];
        out.put("  thread ");
        out.udec(tid);
        task_name(tid, name, sizeof name);
        if (name[0]) {
            out.put(" \"");
            out.put(name);
            out.ch('"');
        }
        // This thread is the one writing the report, and its frames are in ci already, so it is
        // not asked.
        if (tid == crashed_tid) {
            out.put(" (crashed: the stack above)\n");
            continue;
        }
        out.ch('\n');
        const int count = peek_thread(tid, ++seq);
        for (int f = 0; f < count; ++f) {
            // Marked now, so that put_modules lists the module afterwards.
            mark_used(g_peek.frames[f]);
            out.put("  ");
            put_frame(out, f, g_peek.frames[f]);
        }
    }
}

void put_modules(Out& out) {
    int listed = 0;
    // A system module is listed only if a stack frame marked it; other modules are listed in any
    // case. The loop below must apply the same rule, or the count in the heading would be wrong.
    for (int i = 0; i < g_nmods; ++i)
        if (!g_mods[i].system || g_mods[i].used) ++listed;
    out.put("\nmodules (");
    out.dec(g_nmods);
    out.put(" loaded");
    if (listed != g_nmods) {
        out.put(", ");
        out.dec(listed);
        out.put(" listed: not the system's that no stack is in");
    }
    out.put("; base, size, name, ids):\n");
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < g_nmods; ++i) {
        const Module& m = g_mods[i];
        if (m.system && !m.used) continue;
        out.put("  ");
        out.hex16(m.load);
        out.ch(' ');
        char digits[17];
        int nd = 0;
        uint64_t v = m.text_size;
        // The size is padded to at least eight digits: 0x1a000 prints as 0001a000.
        do {
            digits[nd++] = kHex[v & 15];
            v >>= 4;
        } while (v);
        for (int k = nd; k < 8; ++k) out.ch('0');
        while (nd) out.ch(digits[--nd]);
        out.ch(' ');
        out.put(m.name);
        if (m.build_id_len) {
            out.put(" build-id ");
            put_build_id(out, m);
        }
        // 0 means the image has no link address of its own, so there is nothing to print.
        if (m.text_link) {
            out.put(" text at ");
            out.hex(m.text_link);
        }
        out.ch('\n');
    }
}

void put_breadcrumbs(Out& out) {
    const uint64_t counter = g_crumbs.counter.load(std::memory_order_acquire);
    // Until the ring has filled once, the list starts at crumb 0; after that it starts at the
    // oldest crumb still held.
    const uint64_t first = counter >= kCrumbCount ? counter - kCrumbCount : 0;
    out.put("\nbreadcrumbs (the last ");
    out.udec(counter - first);
    out.put(" of ");
    out.udec(counter);
    out.put(", oldest first: seconds since the start, picture, event):\n");
    for (uint64_t s = first; s < counter; ++s) {
        const CrumbRecord& r = g_crumbs.records[s % kCrumbCount];
        // Other threads may still be writing crumbs. The record of crumb s carries the sequence s
        // + 1, which is read before and after the content. If it is not that number or has
        // changed, the content may be mixed and is not shown.
        const uint64_t seq = r.sequence.load(std::memory_order_acquire);
        const int64_t ms = r.time.load(std::memory_order_relaxed);
        const int64_t picture = r.picture.load(std::memory_order_relaxed);
        char text[kCrumbTextBytes];
        for (size_t i = 0; i < kCrumbTextBytes / 8; ++i) {
            // The text is held in atomic words of 8 bytes and put together again here.
            const uint64_t w = r.text[i].load(std::memory_order_relaxed);
            std::memcpy(text + i * 8, &w, 8);
        }
        text[kCrumbTextBytes - 1] = 0;
        // Keeps the reads of the content before the second look at the sequence.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq != s + 1 || r.sequence.load(std::memory_order_relaxed) != seq) {
            out.put("  (being written)\n");
            continue;
        }
        out.put("  +");
        out.dec(ms / 1000);
        out.ch('.');
        // Three digits with leading zeros: 12034 ms prints as 12.034. A negative remainder is
        // shown as 000.
        const int64_t rest = ms % 1000 < 0 ? 0 : ms % 1000;
        out.ch(static_cast<char>('0' + rest / 100));
        out.ch(static_cast<char>('0' + rest / 10 % 10));
        out.ch(static_cast<char>('0' + rest % 10));
        out.put(" #");
        out.dec(picture);
        out.ch(' ');
        out.put(text);
        out.ch('\n');
    }
}

void put_state(Out& out) {
    const char* screen = g_state.screen.read();
    out.put("\nstate:\n  screen: ");
    out.put(screen[0] ? screen : "(none)");
    out.put("\n  picture: ");
    out.dec(g_crash_rire.picture.load(std::memory_order_relaxed));
    out.put(", uptime ");
    out.dec(now_seconds() - g_state.start);
    out.put(" s\n");
    // Outside a race the frame still holds the last race's value, so a frame of 0 or more with no
    // open race speaks of one that ended.
    const int64_t frame = g_crash_rire.race_frame.load(std::memory_order_relaxed);
    if (g_crash_rire.race_open.load(std::memory_order_acquire)) {
        out.put("  race: running, frame ");
        out.dec(frame);
        out.put(", play state ");
        out.dec(g_crash_rire.play_state.load(std::memory_order_relaxed));
    } else if (frame >= 0) {
        out.put("  race: none now (the last one ended at frame ");
        out.dec(frame);
        out.ch(')');
    } else {
        out.put("  race: none");
    }
    out.put("\n  races this run: ");
    out.udec(g_crash_rire.races.load(std::memory_order_acquire));
    out.put(", server calls: ");
    out.udec(g_crash_rire.server_calls.load(std::memory_order_acquire));
    out.put(" (");
    out.udec(g_crash_rire.server_failures.load(std::memory_order_acquire));
    out.put(" failed), files that could not be opened: ");
    out.udec(g_crash_rire.files_missed.load(std::memory_order_acquire));
    out.ch('\n');
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        LineReader lr(fd);
        uint64_t rss = 0, hwm = 0, size = 0;
        bool have_rss = false, have_hwm = false, have_size = false;
        while (lr.next(g_line, sizeof g_line)) {
            // Each flag stays set once its line was found, while the other lines of the file leave
            // it alone. The memory line is printed only when all three values are there.
            have_rss |= status_kb(g_line, "VmRSS:", rss);
            have_hwm |= status_kb(g_line, "VmHWM:", hwm);
            have_size |= status_kb(g_line, "VmSize:", size);
        }
        ::close(fd);
        if (have_rss && have_hwm && have_size) {
            out.put("  memory: resident ");
            out.mb(rss);
            out.put(" (peak ");
            out.mb(hwm);
            out.put("), virtual ");
            out.mb(size);
            out.ch('\n');
        }
    }
}

// 192 KB, the most of the log's end that a report takes in.
constexpr size_t kLogTail = 196608;
char g_logbuf[kLogTail];

void put_log(Out& out) {
    if (g_state.log[0] == 0) {
        out.put("--- log: stderr went to a terminal (not kept) ---\n");
        return;
    }
    const int fd = open_read(g_state.log, nullptr);  // a FIFO or a folder there cannot hold the report up
    if (fd < 0) {
        out.put("--- log (the last lines of ");
        out.put(g_state.log);
        out.put(") ---\n");
        return;
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t from = size > static_cast<off_t>(kLogTail) ? size - static_cast<off_t>(kLogTail) : 0;
    size_t n = 0;
    // A size of 0, or -1 from a failed seek, leaves n at 0 and the section empty.
    if (size > 0 && ::lseek(fd, from, SEEK_SET) == from) {
        while (n < kLogTail) {
            const ssize_t r = ::read(fd, g_logbuf + n, kLogTail - n);
            // A read may return less than was asked, so the loop runs until the buffer is full or
            // the file ends.
            if (r <= 0) break;
            n += static_cast<size_t>(r);
        }
    }
    ::close(fd);
    size_t begin = 0;
    size_t scan = n;
    // The final line break ends the last line and does not start another, so it is not counted.
    if (scan > 0 && g_logbuf[scan - 1] == '\n') --scan;
    int lines = 0;
    while (scan > 0) {
        --scan;
        // Counting from the end, the 1000th line break stands just before the last 1000 lines.
        // With fewer breaks in the buffer all of it is printed, and its first line may then be
        // cut.
        if (g_logbuf[scan] == '\n' && ++lines == 1000) {
            begin = scan + 1;
            break;
        }
    }
    out.put("--- log (the last lines of ");
    out.put(g_state.log);
    out.put(") ---\n");
    out.put(g_logbuf + begin, n - begin);
    if (n > begin && g_logbuf[n - 1] != '\n') out.ch('\n');
}

}  // namespace

// --- Out -------------------------------------------------------------------------------------------------

void Out::put(const char* text) { put(text, text_len(text)); }

// Text of any length passes through the fixed buffer in pieces. The loop needs flush to empty the
// buffer each time, or take would stay 0.
void Out::put(const char* text, size_t n) {
    while (n) {
        if (count == sizeof buf) flush();
        size_t take = sizeof buf - count;
        if (take > n) take = n;
        std::memcpy(buf + count, text, take);
        count += take;
        text += take;
        n -= take;
    }
}

void Out::ch(char c) { put(&c, 1); }

void Out::udec(uint64_t v) {
    // 20 digits are enough for the largest 64-bit value.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    put(text, static_cast<size_t>(n));
}

void Out::dec(int64_t v) {
    if (v < 0) {
        ch('-');
        // Negated as an unsigned number, which also works for the lowest value, whose positive
        // counterpart does not fit int64_t.
        udec(0 - static_cast<uint64_t>(v));
    } else {
        udec(static_cast<uint64_t>(v));
    }
}

// Written without leading zeros, so 0 gives 0x0; hex16 is the form with a fixed width for columns.
void Out::hex(uint64_t v) {
    static const char kHex[] = "0123456789abcdef";
    char digits[16];
    int n = 0;
    do {
        digits[n++] = kHex[v & 15];
        v >>= 4;
    } while (v);
    put("0x", 2);
    while (n) ch(digits[--n]);
}

void Out::hex16(uint64_t v) {
    static const char kHex[] = "0123456789abcdef";
    char text[18] = {'0', 'x'};
    // The first digit comes from the top four bits, at shift 60, and the last from shift 0.
    for (int i = 0; i < 16; ++i) text[2 + i] = kHex[(v >> (60 - 4 * i)) & 15];
    put(text, 18);
}

void Out::mb(uint64_t bytes) {
    // Counts units of 1048576 bytes and rounds down.
    udec(bytes >> 20);
    put(" MB", 3);
}

// Sends the buffer to fd when that is set, and otherwise appends it to str. Nothing reaches either
// target before a flush, so the owner must call it once more at the end.
void Out::flush() {
    if (fd >= 0) {
        size_t done = 0;
        while (done < count) {
            const ssize_t w = ::write(fd, buf + done, count - done);
            // A write interrupted by a signal is simply repeated.
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // The first error is kept for write_report, which decides by it whether the file
                // may take its final name.
                if (!error) error = w < 0 ? errno : EIO;
                break;
            }
            done += static_cast<size_t>(w);
        }
    } else if (str && cap > 0) {
        // The text is added after what str already holds, so str must begin as a terminated
        // string; write_report sets its first character to 0 for this.
        size_t have = text_len(str);
        size_t take = count;
        // Text that does not fit is cut, and one byte stays free for the terminating zero.
        if (have + take > cap - 1) take = have < cap - 1 ? cap - 1 - have : 0;
        std::memcpy(str + have, buf, take);
        str[have + take] = 0;
    }
    // Emptied after a failure as well, so that put can go on and the report runs to its end.
    count = 0;
}

// --- helpers ---------------------------------------------------------------------------------------------

bool read_memory(uint64_t addr, void* out, size_t n) {
    if (addr == 0 || n == 0) return false;
    iovec local{out, n};
    iovec remote{reinterpret_cast<void*>(addr), n};
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    return got == static_cast<ssize_t>(n);
}

void collect_modules() {
    g_nmods = 0;
    const ssize_t len = ::readlink("/proc/self/exe", g_exe_path, sizeof g_exe_path - 1);
    // readlink adds no terminating zero. If it fails the path is empty, and no module is moved to
    // the front.
    g_exe_path[len > 0 ? len : 0] = 0;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    LineReader lr(fd);
    while (lr.next(g_line, sizeof g_line)) {
        // start-end perms offset dev inode path
        const char* p = g_line;
        const uint64_t start = parse_hex(p);
        if (*p != '-') continue;
        ++p;
        // The end address is parsed only to step over it.
        parse_hex(p);
        if (*p != ' ') continue;
        ++p;
        const char perms0 = *p;
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
        const uint64_t offset = parse_hex(p);
        for (int field = 0; field < 2; ++field) {  // dev, inode
            while (*p == ' ') ++p;
            while (*p && *p != ' ') ++p;
        }
        while (*p == ' ') ++p;
        // The ELF header lies at the start of the file, so only a readable mapping with offset 0
        // can be a module's beginning. Unnamed memory, the heap and the stacks drop out; of the
        // names in brackets only [vdso] is kept.
        if (offset != 0 || perms0 != 'r' || (*p != '/' && std::strcmp(p, "[vdso]") != 0)) continue;
        add_module(start, p);
    }
    ::close(fd);
}

// Must run after collect_modules and before put_modules, which reads the mark. An address outside
// all modules is ignored.
void mark_used(uint64_t addr) {
    if (Module* m = module_of(addr)) m->used = true;
}

// Builds the time and process id that can name a report: time 0 and id 42 give
// 19700101T000000Z-42. A negative id is written as 0. out needs 37 bytes for the longest id.
void stem(char* out, int64_t time, int64_t pid) {
    const Civil c = civil_of(time);
    char* p = put_year(out, c.year);
    p = put2(p, c.month);
    p = put2(p, c.day);
    *p++ = 'T';
    p = put2(p, c.hour);
    p = put2(p, c.minute);
    p = put2(p, c.second);
    *p++ = 'Z';
    *p++ = '-';
    uint64_t v = pid < 0 ? 0 : static_cast<uint64_t>(pid);
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *p++ = digits[--n];
    *p = 0;
}

// Needs 20 bytes: time 0 gives 1970-01-01 00:00:00 and the terminating zero.
void utc_text(char* out, int64_t time) {
    const Civil c = civil_of(time);
    char* p = put_year(out, c.year);
    *p++ = '-';
    p = put2(p, c.month);
    *p++ = '-';
    p = put2(p, c.day);
    *p++ = ' ';
    p = put2(p, c.hour);
    *p++ = ':';
    p = put2(p, c.minute);
    *p++ = ':';
    p = put2(p, c.second);
    *p = 0;
}

void keep_frames(CrashInfo& ci, const uint64_t* frames, int count) {
    ci.gap = -1;
    ci.omitted = 0;
    // Up to 64 frames are kept whole. From 100 frames, 0 to 47 and 84 to 99 stay, with gap 48 and
    // 36 omitted, so a deep recursion still shows both the crash and where it began.
    if (count <= 64) {
        for (int i = 0; i < count; ++i) ci.frames[i] = frames[i];
        ci.count = count < 0 ? 0 : count;
        return;
    }
    for (int i = 0; i < 48; ++i) ci.frames[i] = frames[i];
    for (int i = 0; i < 16; ++i) ci.frames[48 + i] = frames[count - 16 + i];
    ci.count = 64;
    ci.gap = 48;
    ci.omitted = count - 64;
}

// Follows the chain of saved frame pointers: the word at fp is the caller's frame pointer and the
// word after it the return address. Returns how many addresses went into out, at most max. It
// gives useful results only where the code keeps frame pointers.
int fp_walk(uint64_t pc, uint64_t fp, uint64_t lr, uint64_t* out, int max, int32_t* lr_index) {
    if (lr_index) *lr_index = -1;
    int n = 0;
    if (max <= 0) return 0;
    if (pc != 0) out[n++] = pc;
    uint64_t saved = 0;
    if (fp != 0 && fp != static_cast<uint64_t>(-8) && !read_memory(fp + 8, &saved, 8)) saved = 0;
    // lr is added only when it differs from the return address saved in the frame, as the same
    // caller would otherwise appear twice. Callers without such a register pass 0.
    if (lr != 0 && lr != saved && n < max) {
        if (lr_index) *lr_index = n;
        out[n++] = lr;
    }
    for (int steps = 0; fp != 0 && n < max && steps < 32767; ++steps) {
        uint64_t next = 0, ret = 0;
        // The chain ends at memory that cannot be read or at a return address of 0.
        if (!read_memory(fp, &next, 8) || !read_memory(fp + 8, &ret, 8) || ret == 0) break;
        // Keeps the low 48 bits and drops whatever the upper ones carry.
        out[n++] = ret & 0x0000ffffffffffffull;
        // Callers' frames lie at higher addresses, so a pointer that does not rise means a broken
        // chain or a loop.
        if (next <= fp) break;
        fp = next;
    }
    return n;
}

void put_where(Out& out, uint64_t addr, bool short_form) {
    if (addr == 0) {
        out.ch('?');
    } else {
        Dl_info info{};
        // The loader is asked first, as it can also name the symbol. The module table serves for
        // addresses it does not know.
        if (dladdr(reinterpret_cast<void*>(addr), &info) && info.dli_fname && info.dli_fname[0]) {
            out.put(last_component(info.dli_fname));
            out.ch('+');
            // Offsets from the load base stay the same from run to run, while the addresses
            // themselves move.
            out.hex(addr - reinterpret_cast<uint64_t>(info.dli_fbase));
            if (!short_form && info.dli_sname && info.dli_saddr) {
                out.put(" (");
                out.put(info.dli_sname);
                out.ch('+');
                out.hex(addr - reinterpret_cast<uint64_t>(info.dli_saddr));
                out.ch(')');
            }
        } else if (const Module* m = module_of(addr)) {
            out.put(m->name);
            out.ch('+');
            out.hex(addr - m->load);
        } else {
            out.ch('?');
        }
    }
    if (!short_form) {
        out.put(" [");
        out.hex(addr);
        out.ch(']');
    }
}

void put_frame(Out& out, int64_t n, uint64_t addr) {
    out.put("  #");
    out.dec(n);
    out.ch(' ');
    put_where(out, addr, false);
    if (g_state.exe_name[0]) {
        for (int i = 0; i < g_nmods; ++i) {
            const Module& m = g_mods[i];
            if (std::strcmp(m.name, g_state.exe_name) != 0) continue;
            if (addr >= m.text_start && addr - m.text_start < m.text_size) {
                out.put(" static ");
                // The address as in the executable's file: an offset of 0x1234 with main_pref
                // 0x400000 prints 0x401234.
                out.hex(addr - m.load + g_state.main_pref);
            }
            break;
        }
    }
    out.ch('\n');
}

// The kernel's thread id, the same number that /proc/self/task lists, so put_threads can compare
// the two.
uint64_t thread_id() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

void thread_name(char* out, size_t cap) {
    // The kernel writes at most 16 bytes with the zero; the 17th keeps the text terminated in any
    // case.
    char name[17] = {};
    if (prctl(PR_GET_NAME, name, 0, 0, 0) != 0) name[0] = 0;
    copy_cut(out, cap, name);
}

void install_peek() {
    g_peek_signal = SIGRTMIN + 4;
    struct sigaction sa {};
    sa.sa_sigaction = on_peek;
    // The handler runs in healthy threads too. SA_RESTART lets many interrupted system calls go
    // on, and SA_ONSTACK uses a thread's alternate stack where it has one.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    // Without the handler the signal would end the process, so a failure here must switch peeking
    // off.
    if (sigaction(g_peek_signal, &sa, nullptr) != 0) g_peek_signal = 0;
}

namespace {

// Syncs the crash folder, so that a report's new name is on the disk; 0 or the errno. A file system that
// cannot sync folders counts as synced.
int sync_folder(const char* dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int code = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return code == EINVAL || code == ENOTSUP ? 0 : code;
}

// The report's line on standard error: its path once it is in place, or why it is not.
void say_report(const char* path, int code, bool in_place) {
    // Goes straight to descriptor 2 and past stdio, whose lock the crashed thread may hold.
    Out e;
    e.fd = 2;
    e.put("vorlyn: crash report ");
    e.put(path);
    if (code) {
        // The untranslated text from a table: no locale is looked at in a crashed process.
        const char* why = strerrordesc_np(code);
        e.put(in_place ? " (its folder could not be synced: " : " could not be written (");
        e.put(why ? why : "unknown error");
        e.ch(')');
    }
    e.ch('\n');
    e.flush();
}

}  // namespace

void write_report(CrashInfo& ci) {
    char path[1200];
    {
        Out p;
        p.str = path;
        p.cap = sizeof path;
        path[0] = 0;
        p.put(g_state.dir);
        p.put("/crash-");
        p.put(ci.id);
        p.put(".txt");
        p.flush();
    }
    {
        // Said before any file is touched, so the reason for the crash is seen even if the report
        // cannot be written.
        Out e;
        e.fd = 2;
        e.put("vorlyn: crashed (");
        e.put(ci.kind);
        e.ch(' ');
        e.put(ci.name);
        e.put("): ");
        e.put(ci.summary);
        e.ch('\n');
        e.flush();
    }
    // Written under a name of its own, synced and renamed into place, the folder synced after: a full or
    // read-only disk leaves no empty or cut report that the next start would offer, and only a report that
    // is on the disk whole is named.
    char temp[1280];
    {
        Out t;
        t.str = temp;
        t.cap = sizeof temp;
        temp[0] = 0;
        t.put(path);
        t.put(".tmp.");
        t.dec(getpid());
        t.put(".0.0");
        t.flush();
    }
    // O_EXCL refuses a file that is already there, so nothing is written into another file's
    // content.
    int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST && ::unlink(temp) == 0)  // left by an earlier process of the same id
        fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        say_report(path, errno, false);
        return;
    }
    // Each section below goes through this one buffer, and its error field gathers the first
    // failed write.
    Out out;
    out.fd = fd;
    char when[24];
    utc_text(when, ci.time);
    out.put("vorlyn crash report\nkind: ");
    out.put(ci.kind);
    out.put("\ncode: ");
    out.put(ci.name);
    out.put("\nsummary: ");
    out.put(ci.summary);
    out.put("\ncrashed_at: ");
    out.dec(ci.time);
    out.put("\ntime: ");
    out.put(when);
    out.put(" UTC\ncrash_id: ");
    out.put(ci.id);
    out.put("\nuptime: ");
    out.dec(ci.time - g_state.start);
    out.put("\nscreen: ");
    out.put(g_state.screen.read());
    out.put("\npid: ");
    out.dec(getpid());
    out.ch('\n');
    // The notes that crash_set published, one to a line.
    out.put(g_state.head.read());
    out.ch('\n');

    out.put("fault:\n  thread: ");
    out.udec(ci.tid);
    if (ci.thread_name[0]) {
        out.put(" \"");
        out.put(ci.thread_name);
        out.ch('"');
    }
    out.ch('\n');
    if (ci.has_addr) {
        out.put("  address: ");
        out.hex(ci.addr);
        out.ch('\n');
    }
    if (ci.access) {
        out.put("  access: ");
        out.put(ci.access);
        out.ch('\n');
    }
    if (ci.pc) {
        out.put("  pc: ");
        put_where(out, ci.pc, false);
        out.ch('\n');
    }
    if (ci.sp) {
        out.put("  sp: ");
        out.hex(ci.sp);
        out.ch('\n');
    }
    // Indents each line of the detail text. The last line may lack its line break, and then the
    // step below stops at the terminating zero.
    for (const char* line = ci.detail; *line;) {
        const char* end = std::strchr(line, '\n');
        const size_t n = end ? static_cast<size_t>(end - line) : text_len(line);
        out.put("  ");
        out.put(line, n);
        out.ch('\n');
        line += n + (end ? 1 : 0);
    }

    put_registers(out, ci);
    put_code(out, ci.pc);
    put_stack(out, ci);
    put_stack_memory(out, ci.sp);
    put_threads(out, ci.tid);
    put_modules(out);
    put_breadcrumbs(out);
    put_state(out);
    out.put("\nsettings (vorlyn.ini at the start; what changed since is in the breadcrumbs):\n");
    const char* settings = g_state.settings.read();
    out.put(settings[0] ? settings : "  (not read yet)\n");
    out.ch('\n');
    put_log(out);
    // The buffered rest must be written before the error is read, or a failure in the last piece
    // would be missed.
    out.flush();
    int code = out.error;
    // The content is synced before the rename; otherwise the final name could stand for a file
    // whose data never reached the disk.
    if (!code && ::fsync(fd) != 0) code = errno;
    // The file is closed in any case, but an earlier error is the one reported.
    if (::close(fd) != 0 && !code) code = errno;
    if (!code && ::rename(temp, path) != 0) code = errno;
    if (code) {
        ::unlink(temp);
        say_report(path, code, false);
        return;
    }
    // From here on the report is in place, so a folder that cannot be synced is only mentioned.
    say_report(path, sync_folder(g_state.dir), true);
}

namespace {
// Volatile, so the compiler cannot work out where the recursion ends.
volatile int g_deep_end = INT_MAX;
}

// Uses up the stack by calling itself, with at least 512 bytes held at each level. The stack runs
// out long before depth reaches INT_MAX.
__attribute__((noinline)) int deep(int depth) {
    volatile char buf[512] = {};
    buf[depth % 512] = static_cast<char>(depth);
    const int below = depth < g_deep_end ? deep(depth + 1) : 0;
    // The buffer is read after the inner call returns, so each level's frame must stay and the
    // recursion cannot be turned into a loop.
    return below + buf[(7 * depth) % 512];
}

}  // namespace vl::crash
