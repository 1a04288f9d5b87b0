// The crash report writer, run inside a fatal-signal handler or the terminate handler: no allocation, no
// lock, no printf; fixed buffers, write(), memory reads that cannot fault (process_vm_readv) and signals to
// the other threads for their stacks. Also the module table, the frame walker, the address formatter and
// the crash id, which the handlers and the start-up reports share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl::crash {

// The one crash record a handler fills.
struct CrashInfo {
    int64_t time = 0;          // seconds since 1970
    char id[64] = {};          // from stem
    const char* kind = "";     // "signal", "abort", "exception" or "terminate"
    char name[160] = {};       // signal name or exception type
    char summary[640] = {};
    bool has_addr = false;
    uint64_t addr = 0;
    const char* access = nullptr;  // "read", "write", "execute" or none
    uint64_t pc = 0, sp = 0;
    uint64_t frames[64] = {};
    int32_t count = 0;
    int32_t gap = -1;          // index after which frames were left out; -1 for none
    int32_t omitted = 0;
    const char* frames_from = "";
    int32_t lr_index = -1;     // the frame that came from the return-address register guess; -1 for none
    char detail[1536] = {};    // extra fault lines
    uint64_t tid = 0;
    char thread_name[64] = {};
    const void* context = nullptr;  // the signal's ucontext_t; none outside a signal
    int32_t sig = 0;
};

// The writer: text collects in buf and goes to the file descriptor, or into the text str (at most cap - 1
// bytes in all, zero-terminated), or nowhere. A write to the descriptor that fails is noted in `error`.
struct Out {
    int fd = -1;
    char* str = nullptr;
    size_t cap = 0;
    char buf[2048];
    size_t count = 0;
    int error = 0;  // errno of the first failed write; what follows it is dropped

    void put(const char* text);
    void put(const char* text, size_t n);
    void ch(char c);
    void dec(int64_t v);
    void udec(uint64_t v);
    void hex(uint64_t v);    // "0x" and lower-case digits without leading zeros
    void hex16(uint64_t v);  // "0x" and exactly 16 digits
    void mb(uint64_t bytes); // bytes >> 20 and " MB"
    void flush();
};

struct Module {
    uint64_t load = 0;        // run-time address of the ELF header
    uint64_t text_start = 0;  // run-time start of the executable segment
    uint64_t text_size = 0;
    uint64_t text_link = 0;   // link-time address of the ELF header (0 for position-independent files)
    char name[96] = {};
    uint8_t build_id[20] = {};
    uint32_t build_id_len = 0;
    bool system = false;
    bool used = false;
};

constexpr int kMaxModules = 2048;
extern Module g_mods[kMaxModules];
extern int g_nmods;

// Rebuilds the module table from /proc/self/maps and the mapped ELF headers; the executable first.
void collect_modules();
// The crash id of a time and a process: "YYYYMMDDTHHMMSSZ-<pid>" in UTC, into 64 bytes.
void stem(char* out, int64_t time, int64_t pid);
// "YYYY-MM-DD HH:MM:SS" in UTC, into 20 bytes.
void utc_text(char* out, int64_t time);
// Copies a walked frame list into the record: up to 64 kept, else the first 48 and the last 16.
void keep_frames(CrashInfo& ci, const uint64_t* frames, int count);
// Walks frame-pointer records from fp; pc (when not 0) first, then lr when the frame has not saved it.
int fp_walk(uint64_t pc, uint64_t fp, uint64_t lr, uint64_t* out, int max, int32_t* lr_index);
// Reads memory of this process without faulting; false when it is not readable.
bool read_memory(uint64_t addr, void* out, size_t n);
void put_where(Out& out, uint64_t addr, bool short_form);
void put_frame(Out& out, int64_t n, uint64_t addr);
void mark_used(uint64_t addr);
// The calling thread's id and name.
uint64_t thread_id();
void thread_name(char* out, size_t cap);

// Writes "vorlyn: crashed (...)" on standard error and the report crash-<id>.txt into the crash folder (whole
// or not at all), then "vorlyn: crash report PATH", or that it could not be written and why.
void write_report(CrashInfo& ci);

// Answers the report writer's requests for other threads' stacks (installed with the handlers).
void install_peek();

// A recursion that ends only when the stack does (for the stack crash tests).
int deep(int depth);

}  // namespace vl::crash
