// The loader on the stand-in module: mapping at the preferred base and elsewhere, imports, initialisers,
// exports, and the refusal of foreign, different and damaged modules.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "fixtures/fifo_guard.h"
#include "kova_util.h"
#include "loader.h"
#include "runtime.h"
#include "standin_layout.h"

namespace vl::kova {
namespace {

using test::PeBytes;
using test::run_kova_rire;

StandinData& data_of(const Module& m) { return *reinterpret_cast<StandinData*>(m.base + STANDIN_DATA_RVA); }

std::vector<int> calls_of(const Module& m) {
    const StandinHead& h = data_of(m).head;
    return std::vector<int>(h.calls, h.calls + h.ncalls);
}

// Frees the blocks the stand-in's initialisers and Init keep, then unmaps it.
void release_standin(Module& m) {
    if (m.base) {
        const StandinData& d = data_of(m);
        const StandinHead& h = d.head;
        for (uint64_t p : {h.block_new0, h.block_crt, h.peer_area, d.player_car, h.exec_count ? 0 : h.late_block})
            s_delete(reinterpret_cast<void*>(p));
    }
    unload_module(m);
}

// Loads in this process and captures the loader's log.
struct Loaded {
    Module m;
    Exports e{};
    std::string error;
    std::string log;
    bool ok = false;
    explicit Loaded(const std::string& path) {
        testing::internal::CaptureStderr();
        ok = load_module(path.c_str(), m, e, error);
        log = testing::internal::GetCapturedStderr();
    }
    ~Loaded() { release_standin(m); }
};

// The order in which the stand-in sees the host call it when every initialiser slot but one is filled and
// the first status initialiser returns 0.
const std::vector<int> kInitOrder = {
    STANDIN_CALL_STATUS_A, STANDIN_CALL_STATUS_B, STANDIN_CALL_INIT + 0, STANDIN_CALL_INITTERM + 0,
    STANDIN_CALL_INITTERM + 1, STANDIN_CALL_INIT + 1, STANDIN_CALL_INIT + 2, STANDIN_CALL_INIT + 4,
    STANDIN_CALL_INIT + 5, STANDIN_CALL_INIT + 6, STANDIN_CALL_ENTRY + 1};

TEST(KovaLoader, MapsAtItsBaseRunsInitialisersInOrderAndBindsExports) {
    VL_NEED_STANDIN();
    Loaded l(test::standin_dll());
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(reinterpret_cast<uint64_t>(l.m.base), STANDIN_IMAGE_BASE);
    EXPECT_NE(l.log.find("mapped at 0x60000000 (preferred 0x60000000, delta 0)\n"), std::string::npos) << l.log;
    EXPECT_EQ(g_base, l.m.base);

    const StandinHead& h = data_of(l.m).head;
    EXPECT_EQ(calls_of(l.m), kInitOrder);
    EXPECT_EQ(h.entry_reason, 1);
    EXPECT_EQ(h.entry_base, reinterpret_cast<uint64_t>(l.m.base));
    EXPECT_EQ(h.entry_reserved, 0u);
    EXPECT_EQ(h.probe_ran, 0u) << "the stack probe must return at once";
    EXPECT_EQ(l.m.base[kProbeRva], 0xC3);
    EXPECT_EQ(h.initterm_e_result, 7) << "_initterm_e stops at the first non-zero result";

    // Every export bound, to the address the export table names.
    void* const* fns = reinterpret_cast<void* const*>(&l.e);
    for (int i = 0; i < kExportCount; ++i) EXPECT_EQ(fns[i], find_export(l.m, kExportNames[i])) << kExportNames[i];
    std::set<void*> distinct(fns, fns + kExportCount);
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kExportCount));

    // Calls through the bound exports follow the module's convention: an int, pointers, a float in the third
    // register slot, one-byte bool results.
    Vec3 a{}, b{};
    EXPECT_TRUE(l.e.GetInfoLine(&a, &b, 2.5f));
    EXPECT_EQ(a.x, 2.5f);
    EXPECT_EQ(b.x, 5.0f);
    EXPECT_FALSE(l.e.GetInfoLine(&a, &b, -1.0f));
    unsigned char disp[512] = {}, eff[512] = {};
    EXPECT_FALSE(l.e.GetInfoRivalCarDisp(1, disp, eff));
    EXPECT_TRUE(l.e.GetInfoRivalCarDisp(2, disp, eff));
    EXPECT_EQ(disp[0], 10);
    EXPECT_EQ(disp[2], 2);
    const unsigned char config[1128] = {};
    l.e.Init(config);
    EXPECT_EQ(h.init_config, reinterpret_cast<uint64_t>(config));
    EXPECT_EQ(h.export_calls[23], 2);
    EXPECT_EQ(h.export_calls[10], 2);
}

TEST(KovaLoader, BindsEveryImportToItsHostFunctionByNameAlone) {
    VL_NEED_STANDIN();
    const PeBytes file = PeBytes::read(test::standin_dll());
    Loaded l(test::standin_dll());
    ASSERT_TRUE(l.ok) << l.error;
    std::map<std::string, void*> stubs;
    for (size_t i = 0; i < kStubCount; ++i) stubs[KOVA_PE_STUBS[i].name] = KOVA_PE_STUBS[i].fn;
    EXPECT_EQ(kStubCount, 72u);
    EXPECT_EQ(stubs.size(), 72u) << "each imported name appears once in the table";

    std::set<std::string> dlls, names;
    for (const auto& imp : file.imports()) {
        dlls.insert(imp.dll);
        names.insert(imp.name);
        void* slot;
        std::memcpy(&slot, l.m.base + imp.slot_rva, 8);
        ASSERT_TRUE(stubs.count(imp.name)) << imp.name;
        EXPECT_EQ(slot, stubs[imp.name]) << imp.dll << "!" << imp.name;
    }
    // The stand-in imports every name the runtime serves, from two libraries.
    EXPECT_EQ(names.size(), 72u);
    EXPECT_EQ(dlls, (std::set<std::string>{"runtime.dll", "system.dll"}));
}

TEST(KovaLoader, RelocatesEveryPointerWhenItsBaseIsTaken) {
    VL_NEED_STANDIN();
    const PeBytes file = PeBytes::read(test::standin_dll());
    const uint32_t image_size = file.get<uint32_t>(file.pe() + 80);
    void* hold = mmap(reinterpret_cast<void*>(STANDIN_IMAGE_BASE), image_size, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(hold, reinterpret_cast<void*>(STANDIN_IMAGE_BASE));
    {
        Loaded l(test::standin_dll());
        ASSERT_TRUE(l.ok) << l.error;
        const auto base = reinterpret_cast<uint64_t>(l.m.base);
        const uint64_t delta = base - STANDIN_IMAGE_BASE;
        ASSERT_NE(delta, 0u);
        EXPECT_NE(l.log.find("(preferred 0x60000000, delta " + std::to_string(static_cast<int64_t>(delta)) + ")"),
                  std::string::npos)
            << l.log;
        // Every DIR64 word of the image is the file's word plus the delta.
        const auto rvas = file.dir64_rvas();
        ASSERT_GE(rvas.size(), 16u);
        for (uint32_t rva : rvas) {
            uint64_t now;
            std::memcpy(&now, l.m.base + rva, 8);
            EXPECT_EQ(now, file.get<uint64_t>(file.offset_of(rva)) + delta) << std::hex << rva;
        }
        // The module ran through its relocated pointers: initialiser table, _initterm tables, self pointers.
        EXPECT_EQ(calls_of(l.m), kInitOrder);
        const StandinHead& h = data_of(l.m).head;
        EXPECT_EQ(h.self, base + STANDIN_DATA_RVA);
        EXPECT_EQ(h.probe, base + kProbeRva);
        EXPECT_STREQ(reinterpret_cast<const char*>(h.greeting), "stand-in");
        Vec3 a{}, b{};
        EXPECT_TRUE(l.e.GetInfoLine(&a, &b, 1.0f));
    }
    munmap(hold, image_size);
}

TEST(KovaLoader, StatusInitialiserThatSucceedsSkipsTheSecond) {
    VL_NEED_STANDIN();
    test::TempDir tmp;
    PeBytes file = PeBytes::read(test::standin_dll());
    file.put<int32_t>(file.offset_of(STANDIN_DATA_RVA + offsetof(StandinHead, status_a_result)), 1);
    file.write(tmp.file("m.dll"));
    Loaded l(tmp.file("m.dll"));
    ASSERT_TRUE(l.ok) << l.error;
    std::vector<int> expected = kInitOrder;
    expected.erase(std::find(expected.begin(), expected.end(), STANDIN_CALL_STATUS_B));
    EXPECT_EQ(calls_of(l.m), expected);
}

TEST(KovaLoader, TracksHeapBlocksOfTheInitialisersWhenTheHookIsSet) {
    VL_NEED_STANDIN();
    track_heap_blocks();
    const size_t before = g_nblocks;
    {
        Loaded l(test::standin_dll());
        ASSERT_TRUE(l.ok) << l.error;
        const StandinHead& h = data_of(l.m).head;
        EXPECT_EQ(h.new0_byte, 0) << "new(0) gives a zeroed byte";
        std::map<uint64_t, uint64_t> blocks;
        for (size_t i = before; i < g_nblocks; ++i) blocks[g_blocks[i].addr] = g_blocks[i].len;
        EXPECT_EQ(blocks, (std::map<uint64_t, uint64_t>{{h.block_new0, 1}, {h.block_crt, 40}}))
            << "the deleted block is gone from the list";
    }
    EXPECT_EQ(g_nblocks, before);
    kova_pe_alloc_hook = nullptr;
}

// Variants of the built module: each stops the program with its own message, exit status 1 and nothing on
// standard output.
struct Variant {
    const char* name;
    void (*patch)(PeBytes&);
    const char* message;
    bool initialisers_ran;
};

void move_base(PeBytes& f) { f.put<uint64_t>(f.pe() + 48, 0x7FFFFFFF00000000ull); }  // never mappable there

const Variant kVariants[] = {
    {"probe byte", [](PeBytes& f) { f.bytes()[f.offset_of(kProbeRva)] = '\x90'; },
     "fatal: unexpected __chkstk bytes\n", false},
    {"foreign import",
     [](PeBytes& f) {
         for (const auto& imp : f.imports())
             if (imp.name == "strstr") std::memcpy(f.bytes().data() + f.offset_of(imp.name_rva + 2), "malloc", 6);
     },
     "missing import runtime.dll!malloc\n", false},
    {"missing export",
     [](PeBytes& f) { f.bytes()[f.export_name_offset("?GetInfoSplitLine@CSeq@yt@@SA_NPEAUcmnVECTOR3@@0@Z") + 5] = 'X'; },
     "no export ?GetInfoSplitLine@CSeq@yt@@SA_NPEAUcmnVECTOR3@@0@Z\n", true},
    {"HIGHLOW relocation",
     [](PeBytes& f) {
         move_base(f);
         const size_t entry = f.reloc_offset() + 8;
         f.put<uint16_t>(entry, static_cast<uint16_t>((f.get<uint16_t>(entry) & 0x0FFF) | 0x3000));
     },
     "fatal: unsupported reloc\n", false},
    {"relocation block of size 0",
     [](PeBytes& f) {
         move_base(f);
         f.put<uint32_t>(f.reloc_offset() + 4, 0);
     },
     "fatal: unsupported reloc\n", false},
    {"ordinal import",
     [](PeBytes& f) {
         const auto imp = f.imports().front();
         f.put<uint64_t>(f.offset_of(imp.lookup_rva), (uint64_t{1} << 63) | 5);
     },
     "fatal: import by ordinal\n", false},
    {"not a PE file", [](PeBytes& f) { f.bytes()[f.pe()] = 'X'; }, "fatal: not PE32+ x64\n", false},
    {"another machine", [](PeBytes& f) { f.put<uint16_t>(f.pe() + 4, 0x14C); }, "fatal: not PE32+ x64\n", false},
    // Damaged files: offsets and sizes from the file are checked before use.
    {"header offset past the end", [](PeBytes& f) { f.put<uint32_t>(60, 0x7FFFFFF0); }, "fatal: not PE32+ x64\n",
     false},
    {"cut short", [](PeBytes& f) { f.bytes().resize(f.bytes().size() / 2); },
     "fatal: damaged dll (section outside the file or the image)\n", false},
    {"section beyond the image",
     [](PeBytes& f) { f.put<uint32_t>(f.section_table() + 40 * (f.section_count() - 1) + 12, 0x7FFFFFF0); },
     "fatal: damaged dll (section outside the file or the image)\n", false},
    {"section table past the end", [](PeBytes& f) { f.put<uint16_t>(f.pe() + 6, 0xFFFF); },
     "fatal: damaged dll (section table outside the file)\n", false},
    {"import name outside the image",
     [](PeBytes& f) {
         const auto imp = f.imports().front();
         f.put<uint64_t>(f.offset_of(imp.lookup_rva), 0x7FFFFFF0);
     },
     "fatal: damaged dll (import name outside the image)\n", false},
    {"relocation target outside the image",
     [](PeBytes& f) {
         move_base(f);
         f.put<uint32_t>(f.reloc_offset(), 0x7FFFF000);
     },
     "fatal: damaged dll (relocation outside the image)\n", false},
    {"initialiser pointing outside the code",
     [](PeBytes& f) { f.put<uint64_t>(f.offset_of(kInitRvas[0]), STANDIN_IMAGE_BASE + STANDIN_DATA_RVA); },
     "fatal: damaged dll (initialiser outside the code)\n", true},
};

// The load stopped with status 1, nothing on standard output, and the message as the last line.
void expect_refused(const test::RunResult& r, const char* message) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const size_t at = r.err.find(message);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(at + std::strlen(message), r.err.size()) << "the message is the last line: " << r.err;
}

TEST(KovaLoader, RefusesEachVariantWithItsMessage) {
    VL_NEED_STANDIN();
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        test::KovaGame g;
        PeBytes file = PeBytes::read(g.dll);
        v.patch(file);
        file.write(g.dll);
        const auto r = run_kova_rire(g.args());
        expect_refused(r, v.message);
        const bool ran = r.err.find("  fopen(standin-init-marker, r) -> fail\n") != std::string::npos;
        EXPECT_EQ(ran, v.initialisers_ran) << r.err;
    }
}

// A module path that names no readable file stops the load before anything is mapped or written.
TEST(KovaLoader, RefusesAModuleFileItCannotRead) {
    VL_NEED_STANDIN();
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        const char* message;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, "fatal: read dll\n"},
        // A socket opens for no one, the superuser included (whom file permissions do not stop).
        {"a socket",
         [](const std::string& path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             ASSERT_LT(path.size(), sizeof a.sun_path);
             std::memcpy(a.sun_path, path.c_str(), path.size());
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
             ::close(fd);
         },
         "fatal: open dll\n"},
        // A FIFO without a writer would hold the opening up for good.
        {"a FIFO", [](const std::string& path) { test::make_fifo(path); }, "fatal: open dll\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::KovaGame g;
        ASSERT_EQ(::unlink(g.dll.c_str()), 0);
        c.make(g.dll);
        test::RunResult r;
        EXPECT_TRUE(test::returns_unheld({g.dll}, [&] { r = run_kova_rire(g.args()); })) << "held up by the FIFO";
        expect_refused(r, c.message);
    }
}

}  // namespace
}  // namespace vl::kova
