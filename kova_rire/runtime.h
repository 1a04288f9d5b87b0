// The host runtime that the game module's imports are bound to: memory with optional block tracking, C
// stdio on the host's files with the Windows text-mode newline rules, sscanf and fprintf with Windows
// formats, file helpers, fixed answers for time and process queries, and an abort for what a race never
// needs (exceptions, unwinding, pure calls). Every function follows the module's calling convention.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ms_abi.h"

namespace vl::kova {

// One imported name and the host function it is bound to.
struct Stub {
    const char* name;
    void* fn;
};
extern const Stub KOVA_PE_STUBS[];
extern const size_t kStubCount;

// Live heap blocks of the module, kept while the heap hook is set (for the snapshot).
struct Block {
    uint64_t addr;
    uint64_t len;
};
extern Block* g_blocks;
extern size_t g_nblocks;
extern size_t g_cblocks;
using AllocHook = void (*)(void* block, uint64_t len);
extern AllocHook kova_pe_alloc_hook;
// Sets the heap hook to the block list.
void track_heap_blocks();

// Streams the module opened in text mode.
constexpr int kTextSlots = 64;
extern std::FILE* g_text[kTextSlots];
bool is_text_stream(std::FILE* f);

// Formats a module printf format with its Windows size prefixes into `out` (at most `cap` bytes, always
// terminated), reading the values from the module's variadic slots; returns the bytes formatted.
size_t format_windows(char* out, size_t cap, const char* fmt, __builtin_ms_va_list* ap);

KOVA_MSABI void* s_new(uint64_t size);
KOVA_MSABI void* s_malloc_crt(uint64_t size);
KOVA_MSABI void s_delete(void* p);
KOVA_MSABI void s_free(void* p);
KOVA_MSABI std::FILE* s_fopen(const char* path, const char* mode);
KOVA_MSABI int s_fclose(std::FILE* f);
KOVA_MSABI char* s_fgets(char* buf, int n, std::FILE* f);
KOVA_MSABI int s_fgetc(std::FILE* f);
KOVA_MSABI int s_putc(int c, std::FILE* f);
KOVA_MSABI int s_fprintf(std::FILE* f, const char* fmt, ...);
KOVA_MSABI uint64_t s_fread(void* buf, uint64_t size, uint64_t count, std::FILE* f);
KOVA_MSABI uint64_t s_fwrite(const void* buf, uint64_t size, uint64_t count, std::FILE* f);
KOVA_MSABI int s_sscanf(const char* text, const char* fmt, ...);
KOVA_MSABI int s_stat64i32(const char* path, void* out);
KOVA_MSABI int s_mkdir(const char* path);
KOVA_MSABI int s_remove(const char* path);
KOVA_MSABI const char* s_strstr(const char* hay, const char* needle);
KOVA_MSABI void* s_memset(void* dst, int c, uint64_t n);
KOVA_MSABI void* s_memcpy(void* dst, const void* src, uint64_t n);
KOVA_MSABI void* s_memmove(void* dst, const void* src, uint64_t n);
KOVA_MSABI void s_initterm(void** begin, void** end);
KOVA_MSABI int s_initterm_e(void** begin, void** end);
KOVA_MSABI void* s_onexit(void* fn);
KOVA_MSABI void* s_dllonexit(void* fn, void* begin, void* end);
KOVA_MSABI void* s_exc_ctor_str(void* self, const char* const* message);
KOVA_MSABI void* s_exc_ctor_copy(void* self, const void* other);
KOVA_MSABI const char* s_exc_what(const void* self);
KOVA_MSABI void s_exc_dtor(void* self);
KOVA_MSABI void* s_lockit_ctor(void* self, int kind);
KOVA_MSABI void s_lockit_dtor(void* self);
[[noreturn]] KOVA_MSABI void s_throw(void* object, void* info);
[[noreturn]] KOVA_MSABI void s_xlength(const char* message);
[[noreturn]] KOVA_MSABI void s_abort0();
[[noreturn]] KOVA_MSABI void s_handler();
KOVA_MSABI void s_systime(uint64_t* file_time);
KOVA_MSABI int s_qpc(int64_t* count);
KOVA_MSABI void s_sleep(uint32_t ms);
KOVA_MSABI void* s_curproc();
KOVA_MSABI void s_noop();
KOVA_MSABI uint64_t s_ret0();
KOVA_MSABI void* s_retnull();
KOVA_MSABI uint64_t s_ret1();
KOVA_MSABI void* s_identity(void* p);

}  // namespace vl::kova
