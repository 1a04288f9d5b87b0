// The host runtime: text-mode streams, Windows printf and scanf formats, heap blocks, fixed answers and the
// abort paths. Called directly, and through the stand-in module's own calling convention.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "kova_util.h"
#include "loader.h"
#include "runtime.h"
#include "sim/frame/module_math.h"
#include "standin_layout.h"

namespace vl::kova {
namespace {

using test::TempDir;

// Opens through the runtime and returns the log line it printed.
std::FILE* open_logged(const std::string& path, const char* mode, std::string& log) {
    // The capture wraps the open alone, so log gets just what s_fopen wrote to stderr; gtest
    // allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    std::FILE* f = s_fopen(path.c_str(), mode);
    log = testing::internal::GetCapturedStderr();
    return f;
}

TEST(KovaRuntime, TextModeStreamsTranslateLineEnds) {
    TempDir tmp;
    const std::string path = tmp.file("t.txt");
    test::write_text(path, "abc\r\nd\re\r");
    std::string log;
    std::FILE* f = open_logged(path, "rt", log);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(log, "  fopen(" + path + ", rt) -> ok\n");
    EXPECT_TRUE(is_text_stream(f));
    char line[16];
    ASSERT_NE(s_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "abc\n");
    // A lone carriage return stays, the byte after it is not lost; one at the end of the file stays too.
    const int expected[] = {'d', '\r', 'e', '\r', EOF};
    for (int c : expected) EXPECT_EQ(s_fgetc(f), c);
    EXPECT_EQ(s_fclose(f), 0);
    // Closing must drop the text mark: the C library may hand out the same FILE address again, and
    // the binary open below would then be taken for a text stream.
    EXPECT_FALSE(is_text_stream(f));

    f = open_logged(path, "rb", log);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(is_text_stream(f));
    ASSERT_NE(s_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "abc\r\n");
    s_fclose(f);

    EXPECT_EQ(open_logged(tmp.file("missing"), "r", log), nullptr);
    EXPECT_EQ(log, "  fopen(" + tmp.file("missing") + ", r) -> fail\n");
}

TEST(KovaRuntime, TextModeWritesCarriageReturns) {
    TempDir tmp;
    std::string log;
    std::FILE* f = open_logged(tmp.file("w.txt"), "w", log);
    ASSERT_NE(f, nullptr);
    // The result counts characters before translation: 3 here, although "a\r\nb" puts four bytes
    // in the file.
    EXPECT_EQ(s_fprintf(f, "a\nb"), 3);
    EXPECT_EQ(s_putc('\n', f), '\n');
    EXPECT_EQ(s_fwrite("x\n", 1, 2, f), 2u);  // fwrite never translates
    s_fclose(f);
    EXPECT_EQ(test::read_text(tmp.file("w.txt")), "a\r\nb\r\nx\n");
}

// The attribute stands on a separate declaration because GCC refuses it after the declarator of a
// definition. With ms_abi the variadic arguments lie in 8-byte slots, which __builtin_ms_va_list
// walks.
std::string format(const char* fmt, ...) __attribute__((ms_abi));
std::string format(const char* fmt, ...) {
    char buf[4096];
    __builtin_ms_va_list ap;
    __builtin_ms_va_start(ap, fmt);
    const size_t n = format_windows(buf, sizeof buf, fmt, &ap);
    __builtin_ms_va_end(ap);
    EXPECT_EQ(n, std::strlen(buf));
    return buf;
}

TEST(KovaRuntime, FormatsWindowsSizePrefixes) {
    // A Windows long has 32 bits, so %ld and %d print the low half of the slot, while %I64d and
    // %lld print all 64 bits.
    const long long big = 0x123456789ABLL;  // low 32 bits: 0x456789AB
    EXPECT_EQ(format("%I64d|%lld|%ld|%d", big, big, big, big),
              "1250999896491|1250999896491|1164413355|1164413355");
    // %hd does not narrow to 16 bits here: 70000 stays, where a short would give 4464. The -1
    // under %I32u keeps its low 32 bits.
    EXPECT_EQ(format("%I64x %lx %hd %I32u", big, big, 70000LL, -1LL), "123456789ab 456789ab 70000 4294967295");
    EXPECT_EQ(format("%5.2f|%-4s|%c|%%|%e", 3.14159, "ab", 'z', 1e10), " 3.14|ab  |z|%|1.000000e+10");
    // A star takes a slot of its own ahead of the value: 5 for 42, 3 for 7, 1 for 2.25. The tie in
    // 2.25 rounds to the even digit, giving 2.2.
    EXPECT_EQ(format("%*d|%-*d|%.*f", 5, 42LL, 3, 7LL, 1, 2.25), "   42|7  |2.2");
    EXPECT_EQ(format("%s %p", "text", nullptr), "text (nil)");
    EXPECT_EQ(format("left %y right"), "left %y right") << "an unknown conversion is copied";
}

TEST(KovaRuntime, FormattingStopsInsideTheBuffer) {
    const std::string long_text(5000, 'q');
    const std::string out = format("%s|%s", "head", long_text.c_str());
    EXPECT_EQ(out.size(), 4095u);
    EXPECT_EQ(out.substr(0, 6), "head|q");
    // Ordinary characters stop at the formatting limit too.
    const std::string filler(4000, 'f');
    // 0xE00 is 3584, below the 4095 that %s reached above, so 416 of the 4000 letters are dropped.
    EXPECT_EQ(format(filler.c_str()).size(), 0xE00u);
}

int scan(const char* text, const char* fmt, void* a, void* b, void* c) __attribute__((ms_abi));
int scan(const char* text, const char* fmt, void* a, void* b, void* c) { return s_sscanf(text, fmt, a, b, c); }

TEST(KovaRuntime, ScanfRewritesWindowsSizesSoNoSlotOverflows) {
    // A host long has 64 bits, so an unchanged %ld would store 8 bytes at v and run over guard.
    // The guard is not zero, so even a zero upper half would show.
    struct {
        int32_t v;
        int32_t guard;
    } a{0, 0x5A5A5A5A}, b{0, 0x5A5A5A5A};
    // %*d reads 34 without storing it: it takes no pointer and is not counted, so 56 goes to b.
    EXPECT_EQ(scan("12 34 56", "%ld %*d %ld", &a.v, &b.v, nullptr), 2);
    EXPECT_EQ(a.v, 12);
    EXPECT_EQ(b.v, 56);
    EXPECT_EQ(a.guard, 0x5A5A5A5A);
    EXPECT_EQ(b.guard, 0x5A5A5A5A);
    int64_t big = 0;
    double d = 0;
    float f = 0;
    EXPECT_EQ(scan("1234567890123 2.5 0.25", "%I64d %lf %f", &big, &d, &f), 3);
    EXPECT_EQ(big, 1234567890123LL);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(f, 0.25f);
    char word[8] = {};
    // %% matches the percent sign and takes no pointer. In %[^]] the first bracket belongs to the
    // set, so the scan stops at "]" and leaves "yz" unread.
    EXPECT_EQ(scan("100% [x]yz", "%d%% [%[^]]", &a.v, word, nullptr), 2);
    EXPECT_EQ(a.v, 100);
    EXPECT_STREQ(word, "x");
}

TEST(KovaRuntimeDeathTest, ScanfWithTooManyConversionsOrWideTextEnds) {
    // The destinations are null, so a store through one would end the child by a signal and not
    // with status 1.
    EXPECT_EXIT(scan("1", "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", nullptr, nullptr, nullptr),
                testing::ExitedWithCode(1), "fatal: sscanf with > 16 conversions");
    EXPECT_EXIT(scan("x", "%ls", nullptr, nullptr, nullptr), testing::ExitedWithCode(1),
                "fatal: sscanf with a wide-character conversion");
}

TEST(KovaRuntime, HeapBlocksAreZeroedAndTrackedOnlyWithTheHook) {
    kova_pe_alloc_hook = nullptr;
    // The block list is shared by the whole process, so the checks below count from this value and
    // not from zero.
    const size_t before = g_nblocks;
    auto* untracked = static_cast<unsigned char*>(s_new(16));
    EXPECT_EQ(g_nblocks, before);
    s_delete(untracked);
    s_delete(nullptr);

    track_heap_blocks();
    // A request for zero bytes still yields a block, recorded with length 1.
    auto* one = static_cast<unsigned char*>(s_new(0));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 0);
    void* crt = s_malloc_crt(100);
    ASSERT_EQ(g_nblocks, before + 2);
    EXPECT_EQ(g_blocks[before].addr, reinterpret_cast<uint64_t>(one));
    EXPECT_EQ(g_blocks[before].len, 1u);
    EXPECT_EQ(g_blocks[before + 1].len, 100u);
    s_delete(one);  // the last entry moves into the hole
    ASSERT_EQ(g_nblocks, before + 1);
    EXPECT_EQ(g_blocks[before].addr, reinterpret_cast<uint64_t>(crt));
    s_free(crt);
    EXPECT_EQ(g_nblocks, before);
    // The list grows past its first capacity.
    std::vector<void*> many;
    for (int i = 0; i < 600; ++i) many.push_back(s_new(8));
    EXPECT_EQ(g_nblocks, before + 600);
    for (void* p : many) s_delete(p);
    EXPECT_EQ(g_nblocks, before);
    // The hook is global, so tests that run later would go on tracking without this.
    kova_pe_alloc_hook = nullptr;
}

TEST(KovaRuntime, FixedAnswersAndStat) {
    uint64_t t1 = 0, t2 = 0;
    s_systime(&t1);
    s_systime(&t2);
    EXPECT_EQ(t1, 0x01D9000000000000ull);
    EXPECT_EQ(t2, t1);
    int64_t c = 0;
    EXPECT_EQ(s_qpc(&c), 1);
    EXPECT_EQ(c, 12345);
    EXPECT_EQ(s_curproc(), reinterpret_cast<void*>(intptr_t{-1}));
    EXPECT_EQ(s_ret1(), 1u);
    EXPECT_EQ(s_ret0(), 0u);
    EXPECT_EQ(s_retnull(), nullptr);
    int x;
    EXPECT_EQ(s_identity(&x), &x);

    TempDir tmp;
    test::write_text(tmp.file("f"), std::string(1234, 'x'));
    // The filler makes a byte that the call leaves unwritten show up as 0xEE. The fields are then
    // read by offset: mode at 6, links at 8, size at 20.
    unsigned char st[48];
    std::memset(st, 0xEE, sizeof st);
    ASSERT_EQ(s_stat64i32(tmp.file("f").c_str(), st), 0);
    uint16_t mode, links;
    uint32_t size;
    std::memcpy(&mode, st + 6, 2);
    std::memcpy(&links, st + 8, 2);
    std::memcpy(&size, st + 20, 4);
    // 0x81A4 is octal 100644, a regular file; the folder's 0x41ED below is octal 40755.
    EXPECT_EQ(mode, 0x81A4);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(st[0], 0) << "device, inode, owner and group stay zero";
    ASSERT_EQ(s_stat64i32(tmp.path().c_str(), st), 0);
    std::memcpy(&mode, st + 6, 2);
    EXPECT_EQ(mode, 0x41ED);
    errno = 0;
    EXPECT_EQ(s_stat64i32(tmp.file("none").c_str(), st), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(KovaRuntime, ExceptionObjectsKeepTheirMessage) {
    const char* text = "bad thing";
    unsigned char made[24] = {}, copy[24] = {};
    s_exc_ctor_str(made, &text);
    made[16] = 1;  // pretend the first owned its message: the copy must not
    // Equal first 16 bytes mean the copy shares the message pointer, so only one of the two may
    // own the text: byte 16 must be 0 in the copy.
    s_exc_ctor_copy(copy, made);
    EXPECT_STREQ(s_exc_what(copy), "bad thing");
    EXPECT_EQ(copy[16], 0);
    EXPECT_EQ(std::memcmp(made, copy, 16), 0);
    const char* none = nullptr;
    s_exc_ctor_str(made, &none);
    EXPECT_STREQ(s_exc_what(made), "unknown");
}

TEST(KovaRuntimeDeathTest, UnservableCallsAbortWithTheirMessage) {
    // The pattern is a regular expression, hence the escaped plus signs and parentheses. The
    // object address is made up and must be printed, not read.
    EXPECT_DEATH(s_throw(reinterpret_cast<void*>(0x1234), nullptr), "C\\+\\+ exception thrown \\(obj 0x1234\\)");
    EXPECT_DEATH(s_xlength("vector too long"), "length_error: vector too long");
    EXPECT_DEATH(s_abort0(), "CRT abort path");
    EXPECT_DEATH(s_handler(), "SEH/C\\+\\+ handler called");
}

// The same runtime reached from the stand-in's own code: variadic slots, floats and wide integers as the
// module passes them.
TEST(KovaRuntime, ServesTheModuleThroughItsCallingConvention) {
    VL_NEED_STANDIN();
    Module m;
    Exports e{};
    std::string error;
    testing::internal::CaptureStderr();
    const bool ok = load_module(test::standin_dll().c_str(), m, e, error);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << error;
    using SelfTest = KOVA_MSABI int (*)(StandinSelftest*, const char*);
    auto run = reinterpret_cast<SelfTest>(find_export(m, "standin_selftest"));
    ASSERT_NE(run, nullptr);
    TempDir tmp;
    StandinSelftest st{};
    testing::internal::CaptureStderr();
    const int done = run(&st, tmp.file("out.txt").c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    // The head lies inside the module's image, so both blocks are released before unload_module.
    // The check of done waits until after the clean-up, which a failed ASSERT would skip.
    const auto& head = reinterpret_cast<const StandinData*>(m.base + STANDIN_DATA_RVA)->head;
    s_delete(reinterpret_cast<void*>(head.block_new0));
    s_delete(reinterpret_cast<void*>(head.block_crt));
    unload_module(m);
    ASSERT_EQ(done, 1) << log;

    EXPECT_EQ(st.scan_count, 2);
    EXPECT_EQ(st.scan_a, 12);
    EXPECT_EQ(st.scan_b, 56);
    EXPECT_EQ(st.guard_a, 0x5A5A5A5A);
    EXPECT_EQ(st.guard_b, 0x5A5A5A5A);
    EXPECT_EQ(st.scan_big_count, 2);
    EXPECT_EQ(st.scan_big, 1234567890123LL);
    EXPECT_EQ(st.scan_double, 2.5);

    // The second number is the low 32 bits of the first: 1234567890123 - 287 * 4294967296 =
    // 1912276171.
    const std::string line = "1234567890123|1912276171|2.50|txt|x";
    // The count takes the line end as one character, while the file size below takes it as two.
    EXPECT_EQ(st.printed, static_cast<int>(line.size() + 1));
    EXPECT_EQ(st.closed, 0);
    EXPECT_EQ(test::read_text(tmp.file("out.txt")), line + "\r\n");
    EXPECT_EQ(std::string(st.line), line + "\n");
    EXPECT_EQ(std::string(st.raw_line), line + "\r\n");
    EXPECT_NE(log.find("  fopen(" + tmp.file("out.txt") + ", w) -> ok\n"), std::string::npos) << log;
    EXPECT_EQ(st.stat_result, 0);
    EXPECT_EQ(st.stat_mode, 0x81A4);
    EXPECT_EQ(st.stat_size, line.size() + 2);

    // Comparing bits demands the very result of the simulation's own function, with no tolerance
    // in the last place.
    EXPECT_EQ(std::bit_cast<uint32_t>(st.sin_result), std::bit_cast<uint32_t>(sim::fp::sinf_(1.5f)));
    EXPECT_EQ(std::bit_cast<uint32_t>(st.atan2_result), std::bit_cast<uint32_t>(sim::fp::atan2f_(1.0f, -2.0f)));
    EXPECT_EQ(st.sqrt_result, std::sqrt(2.0f));
    EXPECT_EQ(st.file_time, 0x01D9000000000000ull);
    EXPECT_EQ(st.qpc, 12345);
    EXPECT_EQ(st.qpc_result, 1);
    EXPECT_EQ(st.tick, 1u);
    EXPECT_EQ(st.process, ~uint64_t{0});
    EXPECT_EQ(st.decoded, reinterpret_cast<uint64_t>(&st));
    EXPECT_STREQ(st.what, "from a message");
}

}  // namespace
}  // namespace vl::kova
