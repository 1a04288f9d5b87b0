/*
 * Supplies the C runtime and Windows functions that the game module calls, in the module's calling
 * convention, and pairs them with their import names in one table. Memory is handed out zeroed
 * and, once tracking is switched on, mirrored in a list of live blocks. Streams opened in text
 * mode are remembered from s_fopen to s_fclose, and the line, character and formatted-output
 * functions consult that list to convert line ends. Printing and scanning rewrite Windows formats
 * into host ones. Clock answers are fixed, and a thrown exception ends the process.
 */
#include "runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/paths.h"
#include "exact_math.h"

namespace vl::kova {

// Live blocks in no fixed order: the first g_nblocks entries are valid, g_cblocks is the capacity.
Block* g_blocks = nullptr;
size_t g_nblocks = 0;
size_t g_cblocks = 0;
// Null means no tracking; s_delete tests the same pointer to decide whether the list needs an
// update.
AllocHook kova_pe_alloc_hook = nullptr;
// Open streams that need line-end conversion; a null entry is a free slot.
std::FILE* g_text[kTextSlots] = {};

namespace {

// What every exception object made from a message points to; nothing calls through it.
void* g_exc_vtbl[4] = {};

// Prints the line as given, so the caller includes the line feed.
[[noreturn]] void fatal_exit(const char* line) {
    std::fputs(line, stderr);
    std::exit(1);
}

// Appends one block, doubling the list when full: 256 entries, then 512, then 1024. The list
// itself comes from the host's realloc and so never appears among the module's blocks.
void track_block(void* block, uint64_t len) {
    if (g_nblocks == g_cblocks) {
        const size_t cap = g_cblocks ? g_cblocks * 2 : 256;
        auto* grown = static_cast<Block*>(std::realloc(g_blocks, cap * sizeof(Block)));
        if (!grown) fatal_exit("kova_rire: fatal: out of memory\n");
        g_blocks = grown;
        g_cblocks = cap;
    }
    g_blocks[g_nblocks++] = {reinterpret_cast<uint64_t>(block), len};
}

// Searches from the newest entry, since short-lived blocks are found soonest there, and fills the
// gap with the last entry. This reorders the list, so no index may be kept across a free. An
// unknown address changes nothing.
void untrack_block(void* block) {
    const auto addr = reinterpret_cast<uint64_t>(block);
    for (size_t i = g_nblocks; i-- > 0;) {
        if (g_blocks[i].addr == addr) {
            g_blocks[i] = g_blocks[--g_nblocks];
            return;
        }
    }
}

// Zeroing makes memory the module reads before writing the same in every run. The hook sees
// successful allocations only.
void* zeroed_block(uint64_t size) {
    void* p = std::calloc(1, size);
    if (p && kova_pe_alloc_hook) kova_pe_alloc_hook(p, size);
    return p;
}

}  // namespace

// Must run before the module's first allocation: earlier blocks are not added afterwards, and
// freeing one of them simply finds no entry.
void track_heap_blocks() { kova_pe_alloc_hook = track_block; }

// The null test comes first because free slots are null and would otherwise match.
bool is_text_stream(std::FILE* f) {
    if (!f) return false;
    for (std::FILE* t : g_text)
        if (t == f) return true;
    return false;
}

// A zero size becomes one byte, because operator new must give a distinct non-null address even
// then.
KOVA_MSABI void* s_new(uint64_t size) { return zeroed_block(size ? size : 1); }
KOVA_MSABI void* s_malloc_crt(uint64_t size) { return zeroed_block(size); }

// The entry is removed before the memory is released, so the list never names a freed block.
KOVA_MSABI void s_delete(void* p) {
    if (!p) return;
    if (kova_pe_alloc_hook) untrack_block(p);
    std::free(p);
}
KOVA_MSABI void s_free(void* p) { s_delete(p); }

// Opens a file for the module and logs the attempt with the mode it asked for. Mode "rt" becomes
// "rb" on the host and the stream is remembered as text; "rb" stays as it is and is not
// remembered.
KOVA_MSABI std::FILE* s_fopen(const char* path, const char* mode) {
    // The host always opens in binary; text mode is emulated by the stream functions below.
    char host_mode[8] = {};
    // At most six characters are copied, which leaves room in the eight bytes for an added "b" and
    // the closing zero.
    int n = 0;
    bool binary = false;
    for (const char* m = mode; *m && n < 6; ++m) {
        if (*m == 't') continue;
        if (*m == 'b') binary = true;
        host_mode[n++] = *m;
    }
    if (!binary) host_mode[n] = 'b';
    // A read opens regular files only: a FIFO or a folder among the game's files fails at once.
    const bool reads = host_mode[0] == 'r' && !std::strchr(host_mode, '+');
    std::FILE* f = reads ? vl::fopen_read(path) : std::fopen(path, host_mode);
    std::fprintf(stderr, "  fopen(%s, %s) -> %s\n", path, mode, f ? "ok" : "fail");
    // Only a successfully opened text stream takes a slot, the first free one.
    if (f && !binary) {
        for (std::FILE*& slot : g_text) {
            if (!slot) {
                slot = f;
                break;
            }
        }
    }
    return f;
}

// The slot is cleared before closing, because the host may reuse the same FILE address for a later
// binary stream, which would then be converted by mistake.
KOVA_MSABI int s_fclose(std::FILE* f) {
    for (std::FILE*& slot : g_text)
        if (slot == f) slot = nullptr;
    return std::fclose(f);
}

// Reads a line and shortens a closing CR LF on a text stream: "ab\r\n" has length 4, so bytes 2
// and 3 become a line feed and a zero. A CR elsewhere in the line stays.
KOVA_MSABI char* s_fgets(char* buf, int n, std::FILE* f) {
    char* r = std::fgets(buf, n, f);
    if (r && is_text_stream(f)) {
        const size_t len = std::strlen(buf);
        if (len >= 2 && buf[len - 2] == '\r' && buf[len - 1] == '\n') {
            buf[len - 2] = '\n';
            buf[len - 1] = '\0';
        }
    }
    return r;
}

// Turns CR LF into one line feed by reading one byte ahead. Any other byte after the CR is pushed
// back for the next call; at the end of the file the CR itself is returned.
KOVA_MSABI int s_fgetc(std::FILE* f) {
    const int c = std::fgetc(f);
    if (c != '\r' || !is_text_stream(f)) return c;
    const int next = std::fgetc(f);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, f);
    return '\r';
}

// The cast matches what putc writes, the low byte: 266 is also a line feed and gets its CR.
KOVA_MSABI int s_putc(int c, std::FILE* f) {
    if (static_cast<unsigned char>(c) == '\n' && is_text_stream(f)) std::putc('\r', f);
    return std::putc(c, f);
}

namespace {

// Tested between conversions only, so the last one may run past it, up to the buffer's end.
constexpr size_t kFormatStop = 0xE00;  // formatting stops once this many bytes are reached

// strchr also finds the terminating zero, so both letter tests answer true for '\0'; the caller
// must rule that out first.
bool is_float_letter(char c) { return std::strchr("fFeEgGaA", c) != nullptr; }
bool is_int_letter(char c) { return std::strchr("diouxXcC", c) != nullptr; }

// Windows x64 passes each variadic argument in one 8-byte slot, doubles included, so every kind
// can be fetched as 64 raw bits and reinterpreted afterwards.
int64_t next_slot(__builtin_ms_va_list* ap) { return __builtin_va_arg(*ap, int64_t); }

// Appends a width or precision taken from a slot ("*") as digits, as the module's runtime reads it.
void append_star(std::string& spec, __builtin_ms_va_list* ap, bool precision) {
    // Only the low 32 bits hold the int; the upper half of the slot is not defined.
    const auto v = static_cast<int32_t>(next_slot(ap));
    if (v < 0) {
        if (precision) {  // a negative precision counts as none: drop the point
            if (!spec.empty() && spec.back() == '.') spec.pop_back();
            return;
        }
        // A negative width means left alignment: -8 turns "%" into "%-8".
        spec.insert(spec.begin() + 1, '-');  // after the per-cent sign
        // Widened before negating, since the smallest 32-bit value has no positive counterpart in
        // 32 bits.
        spec += std::to_string(-static_cast<int64_t>(v));
        return;
    }
    spec += std::to_string(v);
}

}  // namespace

// Renders a Windows format by rebuilding one conversion at a time for the host's snprintf. The
// host cannot take the whole list, as its argument passing and its size of long differ. It needs a
// cap of at least 1, keeps pos below cap throughout, and returns the length without the closing
// zero.
size_t format_windows(char* out, size_t cap, const char* fmt, __builtin_ms_va_list* ap) {
    size_t pos = 0;
    const char* p = fmt;
    auto room = [&] { return cap - pos; };
    while (*p && pos < kFormatStop && pos + 1 < cap) {
        if (*p != '%') {
            out[pos++] = *p++;
            continue;
        }
        if (p[1] == '%') {
            out[pos++] = '%';
            p += 2;
            continue;
        }
        // Collects flags, width and precision only; the size prefix is parsed separately and
        // respelled for the host.
        std::string spec = "%";
        const char* q = p + 1;
        bool in_precision = false;
        // The test for the end of the format is needed because strchr would accept the zero and
        // run past it.
        while (*q && (std::strchr(" #+-.0123456789", *q) || *q == '*')) {
            // From the point on, a star is a precision, which treats negative values differently
            // from a width.
            if (*q == '.') in_precision = true;
            if (*q == '*')
                append_star(spec, ap, in_precision);
            else
                spec += *q;
            ++q;
        }
        if (spec.size() > 31) break;  // not a conversion any runtime would take; stop rather than guess
        // Windows long is 32 bits, so "%ld" becomes "%d", while "%I64d" becomes "%lld".
        bool wide64 = false;
        if (*q == 'h') {
            while (*q == 'h') ++q;
        } else if (q[0] == 'l' && q[1] == 'l') {
            wide64 = true;
            q += 2;
        } else if (*q == 'l' || *q == 'L') {
            ++q;
        } else if (q[0] == 'I' && q[1] == '6' && q[2] == '4') {
            wide64 = true;
            q += 3;
        } else if (q[0] == 'I' && q[1] == '3' && q[2] == '2') {
            q += 3;
        } else if (*q == 'I') {  // pointer-sized: 64 bits on this target
            wide64 = true;
            ++q;
        }
        const char letter = *q;
        // A format that ends inside a conversion stops here: "50%" gives "50".
        if (!letter) break;
        int n;
        if (is_float_letter(letter)) {
            spec += letter;
            // The slot holds the double's bits, so they are reinterpreted, not converted as a
            // number.
            n = std::snprintf(out + pos, room(), spec.c_str(), std::bit_cast<double>(next_slot(ap)));
        } else if (letter == 's' || letter == 'p' || letter == 'S') {
            spec += letter == 'S' ? 's' : letter;  // a wide text shows up to its first zero byte
            n = std::snprintf(out + pos, room(), spec.c_str(), reinterpret_cast<void*>(next_slot(ap)));
        } else if (is_int_letter(letter)) {
            const int64_t v = next_slot(ap);
            // A character is passed as an int whatever its prefix, so "%c" never gets "ll".
            if (wide64 && letter != 'c') {
                spec += "ll";
                spec += letter;
                n = std::snprintf(out + pos, room(), spec.c_str(), static_cast<long long>(v));
            } else {
                spec += letter == 'C' ? 'c' : letter;
                // Cut to 32 bits, so stray upper bits in the slot do not show: 0x100000005 prints
                // as 5.
                n = std::snprintf(out + pos, room(), spec.c_str(), static_cast<int>(static_cast<int32_t>(v)));
            }
        } else if (letter == 'n') {
            // The slot is still consumed, or the later conversions would read the wrong arguments.
            next_slot(ap);  // the count is never stored: a pointer from a format is not trusted
            n = 0;
        } else {  // unknown conversion: copied as it stands, no value taken
            const size_t len = static_cast<size_t>(q + 1 - p);
            n = std::snprintf(out + pos, room(), "%.*s", static_cast<int>(len), p);
        }
        // snprintf returns the length it wanted, not what fitted: with room for 10 and a result of
        // 25, nine bytes were stored and pos moves by 9. An error moves it by nothing.
        if (n > 0) pos += std::min(static_cast<size_t>(n), room() - 1);
        p = q + 1;
    }
    out[pos] = '\0';
    return pos;
}

// Formats into a local buffer first, then writes byte by byte so that text streams get a CR before
// each line feed. The result counts formatted bytes without those CRs: "a\n" writes three bytes
// and returns 2.
KOVA_MSABI int s_fprintf(std::FILE* f, const char* fmt, ...) {
    char buf[4096];
    __builtin_ms_va_list ap;
    __builtin_ms_va_start(ap, fmt);
    const size_t n = format_windows(buf, sizeof buf, fmt, &ap);
    __builtin_ms_va_end(ap);
    const bool text = is_text_stream(f);
    for (size_t i = 0; i < n; ++i) {
        if (text && buf[i] == '\n') std::fputc('\r', f);
        std::fputc(static_cast<unsigned char>(buf[i]), f);
    }
    return static_cast<int>(n);
}

KOVA_MSABI uint64_t s_fread(void* buf, uint64_t size, uint64_t count, std::FILE* f) {
    return std::fread(buf, size, count, f);
}
KOVA_MSABI uint64_t s_fwrite(const void* buf, uint64_t size, uint64_t count, std::FILE* f) {
    return std::fwrite(buf, size, count, f);
}

namespace {

// Tied to the argument list spelled out in s_sscanf; the two must change together.
constexpr int kMaxScanConversions = 16;

// Rewrites a Windows scanf format for the host: "l" on an integer conversion is 32 bits there (dropped
// here), "ll" and "I64" are 64 bits, "L" on a float conversion is a plain double. Counts the conversions
// that take an argument. Wide-character conversions have no host equivalent (2-byte characters).
bool rewrite_scan_format(const char* fmt, std::string& out, int& count) {
    count = 0;
    for (const char* p = fmt; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += "%%";
            p += 2;
            continue;
        }
        out += *p++;
        // A suppressed conversion such as "%*d" stores nothing and has no pointer, so it must not
        // be counted.
        const bool suppressed = *p == '*';
        if (suppressed) out += *p++;
        while (*p >= '0' && *p <= '9') out += *p++;
        // The prefix is only noted here, because its host spelling depends on the letter that
        // follows.
        enum { kNone, kShort, kChar, kLong, kLongLong, kLongDouble } size = kNone;
        if (p[0] == 'h' && p[1] == 'h') {
            size = kChar;
            p += 2;
        } else if (*p == 'h') {
            size = kShort;
            ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            size = kLongLong;
            p += 2;
        } else if (*p == 'l' || *p == 'w') {
            // "w" is read as "l", so "%ws" is refused like "%ls".
            size = kLong;
            ++p;
        } else if (*p == 'L') {
            size = kLongDouble;
            ++p;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            size = kLongLong;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (*p == 'I') {
            size = kLongLong;
            ++p;
        }
        const char letter = *p;
        if (!letter) break;
        // Sizes must match the module's variables: a host "%ld" would store 8 bytes into a 4-byte
        // long and overwrite what follows it.
        if (std::strchr("diouxXn", letter)) {
            if (size == kShort) out += 'h';
            if (size == kChar) out += "hh";
            if (size == kLongLong) out += "ll";
        } else if (std::strchr("eEfgGaA", letter)) {
            // The module's long double is an ordinary 8-byte double, so "%Lf" becomes "%lf"; the
            // host's own "%Lf" would store more.
            if (size == kLong || size == kLongDouble) out += 'l';
        } else if (std::strchr("scS[C", letter)) {
            if (size == kLong || letter == 'S' || letter == 'C') return false;
        }
        out += *p++;
        // The set is copied as a unit, so a "%" inside it does not start a conversion. In "%[^],]"
        // the first "]" is a member and the second closes the set.
        if (letter == '[') {  // the scan set, where a leading "]" (after an optional "^") is a member
            if (*p == '^') out += *p++;
            if (*p == ']') out += *p++;
            while (*p && *p != ']') out += *p++;
            if (*p) out += *p++;
        }
        // "%n" is counted, since it stores through a pointer although it reads no text.
        if (!suppressed && letter != '%') ++count;
    }
    return true;
}

}  // namespace

// Collects as many pointers as the rewritten format needs from the Windows argument list and hands
// them to the host's sscanf.
KOVA_MSABI int s_sscanf(const char* text, const char* fmt, ...) {
    std::string host_fmt;
    int count = 0;
    if (!rewrite_scan_format(fmt, host_fmt, count)) fatal_exit("fatal: sscanf with a wide-character conversion\n");
    if (count > kMaxScanConversions) fatal_exit("fatal: sscanf with > 16 conversions\n");
    // Unused entries stay null and are still passed; sscanf ignores arguments beyond its format.
    void* a[kMaxScanConversions] = {};
    __builtin_ms_va_list ap;
    __builtin_ms_va_start(ap, fmt);
    for (int i = 0; i < count; ++i) a[i] = __builtin_va_arg(ap, void*);
    __builtin_ms_va_end(ap);
    return std::sscanf(text, host_fmt.c_str(), a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                       a[11], a[12], a[13], a[14], a[15]);
}

// Fills the module's 48-byte record by offset, because the host's struct is laid out differently.
// Fields not written stay zero, and any failure is reported as a missing file.
KOVA_MSABI int s_stat64i32(const char* path, void* out) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        errno = ENOENT;
        return -1;
    }
    auto* b = static_cast<unsigned char*>(out);
    std::memset(b, 0, 48);
    // One of two fixed modes, for a folder or for anything else; the host's permission bits are
    // not passed on.
    const uint16_t mode = S_ISDIR(st.st_mode) ? 0x41ED : 0x81A4;
    const uint16_t links = 1;
    // The size field is four bytes wide, so the low 32 bits are stored.
    const auto size = static_cast<uint32_t>(st.st_size);
    // Three 8-byte times, stored from byte 24 to the end of the record at 48.
    const int64_t times[3] = {st.st_atime, st.st_mtime, st.st_ctime};
    std::memcpy(b + 6, &mode, 2);
    std::memcpy(b + 8, &links, 2);
    std::memcpy(b + 20, &size, 4);
    std::memcpy(b + 24, times, sizeof times);
    return 0;
}

// The Windows call takes no mode; 0777 leaves the permissions to the process's umask.
KOVA_MSABI int s_mkdir(const char* path) { return ::mkdir(path, 0777); }
KOVA_MSABI int s_remove(const char* path) { return std::remove(path); }
KOVA_MSABI const char* s_strstr(const char* hay, const char* needle) { return std::strstr(hay, needle); }
KOVA_MSABI void* s_memset(void* dst, int c, uint64_t n) { return std::memset(dst, c, n); }
KOVA_MSABI void* s_memcpy(void* dst, const void* src, uint64_t n) { return std::memcpy(dst, src, n); }
KOVA_MSABI void* s_memmove(void* dst, const void* src, uint64_t n) { return std::memmove(dst, src, n); }

using ModuleFn = KOVA_MSABI void (*)();
using ModuleIntFn = KOVA_MSABI int (*)();

// Runs the functions in [begin, end) in table order, skipping null entries, which are padding.
KOVA_MSABI void s_initterm(void** begin, void** end) {
    for (void** p = begin; p < end; ++p)
        if (*p) reinterpret_cast<ModuleFn>(*p)();
}

// As s_initterm, but the first non-zero result stops the run and is returned; later functions are
// not called.
KOVA_MSABI int s_initterm_e(void** begin, void** end) {
    for (void** p = begin; p < end; ++p) {
        if (!*p) continue;
        if (const int r = reinterpret_cast<ModuleIntFn>(*p)()) return r;
    }
    return 0;
}

// Exit-time functions of the module never run: the process ends with the race.
KOVA_MSABI void* s_onexit(void* fn) { return fn; }
// Returning the function itself tells the module that the registration succeeded; null would mean
// failure.
KOVA_MSABI void* s_dllonexit(void* fn, void*, void*) { return fn; }

// The module's exception object: table pointer at 0, message pointer at 8, "owns message" byte at 16.
KOVA_MSABI void* s_exc_ctor_str(void* self, const char* const* message) {
    auto* b = static_cast<unsigned char*>(self);
    void* vtbl = g_exc_vtbl;
    std::memcpy(b, &vtbl, 8);
    // `message` points to the text's address, so this stores the address and not the text, which
    // must outlive the object.
    std::memcpy(b + 8, message, 8);
    b[16] = 0;
    return self;
}

KOVA_MSABI void* s_exc_ctor_copy(void* self, const void* other) {
    auto* b = static_cast<unsigned char*>(self);
    // The 17 bytes are two pointers and the flag. The copy shares the text, so its flag is cleared
    // again below.
    std::memcpy(b, other, 17);
    b[16] = 0;
    return self;
}

KOVA_MSABI const char* s_exc_what(const void* self) {
    const char* m;
    std::memcpy(&m, static_cast<const unsigned char*>(self) + 8, 8);
    return m ? m : "unknown";
}

// Nothing to release: both constructors only borrow the message text.
KOVA_MSABI void s_exc_dtor(void*) {}
// Takes no lock; a constructor returns the object's address in this convention.
KOVA_MSABI void* s_lockit_ctor(void* self, int) { return self; }
KOVA_MSABI void s_lockit_dtor(void*) {}

// Never unwinds into the module's handlers: it reports the object and aborts.
KOVA_MSABI void s_throw(void* object, void*) {
    std::fprintf(stderr, "C++ exception thrown (obj %p)\n", object);
    std::abort();
}

KOVA_MSABI void s_xlength(const char* message) {
    std::fprintf(stderr, "length_error: %s\n", message);
    std::abort();
}

// Serves several names with different parameters; arguments are ignored because the process ends
// here.
KOVA_MSABI void s_abort0() {
    std::fputs("CRT abort path\n", stderr);
    std::abort();
}

KOVA_MSABI void s_handler() {
    std::fputs("SEH/C++ handler called\n", stderr);
    std::abort();
}

// Fixed answers, so that a race runs the same on every call and in every run.
KOVA_MSABI void s_systime(uint64_t* file_time) { *file_time = 0x01D9000000000000ull; }
// The 1 reports success. Two readings are equal, so any interval the module measures is zero.
KOVA_MSABI int s_qpc(int64_t* count) {
    *count = 12345;
    return 1;
}

// Milliseconds to microseconds: 5 becomes 5000.
KOVA_MSABI void s_sleep(uint32_t ms) { ::usleep(ms * 1000u); }
// The pseudo handle that Windows itself returns for the current process.
KOVA_MSABI void* s_curproc() { return reinterpret_cast<void*>(intptr_t{-1}); }
// The plain answers below can stand for functions with parameters, since the caller cleans up the
// stack on Windows x64.
KOVA_MSABI void s_noop() {}
KOVA_MSABI uint64_t s_ret0() { return 0; }
KOVA_MSABI void* s_retnull() { return nullptr; }
KOVA_MSABI uint64_t s_ret1() { return 1; }
// Encoding and decoding must undo each other; as both return their input, an encoded null is null,
// which agrees with the answer for "_encoded_null".
KOVA_MSABI void* s_identity(void* p) { return p; }

// The cast drops the signature, so the compiler cannot check that a function fits its name;
// parameters and result must be matched by hand.
#define KOVA_STUB(name, fn) {name, reinterpret_cast<void*>(&fn)}

// Import names with their replacements. Decorated C++ names encode the full signature, and several
// names may share one function: both forms of operator new use s_new, and both forms of delete use
// s_delete.
const Stub KOVA_PE_STUBS[] = {
    KOVA_STUB("?_type_info_dtor_internal_method@type_info@@QEAAXXZ", s_noop),
    KOVA_STUB("?terminate@@YAXXZ", s_abort0),
    KOVA_STUB("__crt_debugger_hook", s_noop),
    KOVA_STUB("__CppXcptFilter", s_ret0),
    KOVA_STUB("free", s_free),
    KOVA_STUB("_amsg_exit", s_abort0),
    KOVA_STUB("_encoded_null", s_retnull),
    KOVA_STUB("_initterm_e", s_initterm_e),
    KOVA_STUB("_initterm", s_initterm),
    KOVA_STUB("_malloc_crt", s_malloc_crt),
    KOVA_STUB("_onexit", s_onexit),
    KOVA_STUB("_lock", s_noop),
    KOVA_STUB("__dllonexit", s_dllonexit),
    KOVA_STUB("_unlock", s_noop),
    KOVA_STUB("__C_specific_handler", s_handler),
    KOVA_STUB("_stat64i32", s_stat64i32),
    KOVA_STUB("_mkdir", s_mkdir),
    KOVA_STUB("remove", s_remove),
    KOVA_STUB("fgets", s_fgets),
    KOVA_STUB("strstr", s_strstr),
    KOVA_STUB("sscanf", s_sscanf),
    KOVA_STUB("fgetc", s_fgetc),
    KOVA_STUB("putc", s_putc),
    KOVA_STUB("_purecall", s_abort0),
    KOVA_STUB("fwrite", s_fwrite),
    KOVA_STUB("fread", s_fread),
    KOVA_STUB("memmove", s_memmove),
    KOVA_STUB("fclose", s_fclose),
    KOVA_STUB("fprintf", s_fprintf),
    KOVA_STUB("fopen", s_fopen),
    KOVA_STUB("??_U@YAPEAX_K@Z", s_new),
    KOVA_STUB("??0exception@std@@QEAA@AEBV01@@Z", s_exc_ctor_copy),
    KOVA_STUB("??0exception@std@@QEAA@AEBQEBD@Z", s_exc_ctor_str),
    KOVA_STUB("??1exception@std@@UEAA@XZ", s_exc_dtor),
    KOVA_STUB("?what@exception@std@@UEBAPEBDXZ", s_exc_what),
    KOVA_STUB("??_V@YAXPEAX@Z", s_delete),
    KOVA_STUB("??2@YAPEAX_K@Z", s_new),
    KOVA_STUB("??3@YAXPEAX@Z", s_delete),
    KOVA_STUB("__clean_type_info_names_internal", s_noop),
    KOVA_STUB("__CxxFrameHandler3", s_handler),
    KOVA_STUB("memset", s_memset),
    KOVA_STUB("memcpy", s_memcpy),
    KOVA_STUB("sqrtf", s_sqrtf),
    KOVA_STUB("cosf", s_cosf),
    KOVA_STUB("sinf", s_sinf),
    KOVA_STUB("_CxxThrowException", s_throw),
    KOVA_STUB("fmodf", s_fmodf),
    KOVA_STUB("asinf", s_asinf),
    KOVA_STUB("atan2f", s_atan2f),
    KOVA_STUB("logf", s_logf),
    KOVA_STUB("?_Decref@facet@locale@std@@QEAAPEAV123@XZ", s_retnull),
    KOVA_STUB("??0_Lockit@std@@QEAA@H@Z", s_lockit_ctor),
    KOVA_STUB("??1_Lockit@std@@QEAA@XZ", s_lockit_dtor),
    KOVA_STUB("?_Orphan_all@_Container_base0@std@@QEAAXXZ", s_noop),
    KOVA_STUB("?_Xlength_error@std@@YAXPEBD@Z", s_xlength),
    KOVA_STUB("GetSystemTimeAsFileTime", s_systime),
    KOVA_STUB("GetCurrentProcessId", s_ret1),
    KOVA_STUB("GetCurrentThreadId", s_ret1),
    KOVA_STUB("GetTickCount", s_ret1),
    KOVA_STUB("QueryPerformanceCounter", s_qpc),
    KOVA_STUB("DisableThreadLibraryCalls", s_ret1),
    KOVA_STUB("RtlCaptureContext", s_abort0),
    KOVA_STUB("RtlLookupFunctionEntry", s_retnull),
    KOVA_STUB("RtlVirtualUnwind", s_abort0),
    KOVA_STUB("IsDebuggerPresent", s_ret0),
    KOVA_STUB("SetUnhandledExceptionFilter", s_retnull),
    KOVA_STUB("UnhandledExceptionFilter", s_ret0),
    KOVA_STUB("GetCurrentProcess", s_curproc),
    KOVA_STUB("TerminateProcess", s_abort0),
    KOVA_STUB("Sleep", s_sleep),
    KOVA_STUB("DecodePointer", s_identity),
    KOVA_STUB("EncodePointer", s_identity),
};
// Derived from the table, so an added entry is counted without further change.
const size_t kStubCount = sizeof KOVA_PE_STUBS / sizeof KOVA_PE_STUBS[0];

}  // namespace vl::kova
