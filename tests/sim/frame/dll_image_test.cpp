#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "fixtures/pe_kit.h"
#include "fixtures/temp_dir.h"
#include "sim/frame/dll_image.h"

using vl::sim::DllImage;
using vl::sim::Obj;
using vl::test::ModuleKit;
using vl::test::PeKit;
using vl::test::TempDir;

namespace {

constexpr uint32_t kOpt = PeKit::kOptOffset;

// A small module: one data section at 0x1000 and one at 0x3000, a pointer between them.
PeKit small_kit(uint64_t base = 0x7FF6'1234'0000ull) {
    PeKit k(base, 0x8000);
    k.add_section(".rdata", 0x1000, 0x1000);
    k.add_section(".data", 0x3000, 0x2000, vl::test::kSecData);
    k.put_u32(0x1234, 0xC0FFEE11);
    k.put_ptr(0x3008, 0x1234);
    return k;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    vl::test::write_text(path, std::string(bytes.begin(), bytes.end()));
}

uint64_t u64_at(const DllImage& d, uint32_t rva) { return Obj(d.bytes()).u64(rva); }

TEST(DllImage, RefusesBadFilesWithTheirMessages) {
    TempDir dir;
    const std::vector<uint8_t> good = small_kit().build();
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    std::vector<Case> cases;
    const auto with = [&](const char* what, const char* message, auto change) {
        std::vector<uint8_t> f = good;
        change(f);
        cases.push_back({what, std::move(f), message});
    };
    with("511 bytes", ": not a PE file", [](auto& f) { f.resize(511); });
    with("no MZ", ": not a PE file", [](auto& f) { f[0] = 'Z'; });
    with("e_lfanew past the end", ": no PE signature", [](auto& f) { vl::test::patch_u32(f, 0x3C, 0xFFFFFFF0); });
    with("signature cut by the end", ": no PE signature",
         [](auto& f) { vl::test::patch_u32(f, 0x3C, static_cast<uint32_t>(f.size() - 2)); });
    with("signature PE\\0\\1", ": no PE signature", [](auto& f) { f[PeKit::kPeOffset + 3] = 1; });
    with("PE32", ": not PE32+", [](auto& f) { vl::test::patch_u16(f, kOpt, 0x10B); });
    with("optional header past the end", ": not PE32+",
         [](auto& f) { vl::test::patch_u32(f, 0x3C, static_cast<uint32_t>(f.size() - 4)); std::memcpy(&f[f.size() - 4], "PE\0\0", 4); });
    with("SizeOfImage 0", ": bad SizeOfImage", [](auto& f) { vl::test::patch_u32(f, kOpt + 0x38, 0); });
    with("SizeOfImage 0x4000001", ": bad SizeOfImage", [](auto& f) { vl::test::patch_u32(f, kOpt + 0x38, 0x4000001); });
    with("section past SizeOfImage", ": section out of range",
         [](auto& f) { vl::test::patch_u32(f, PeKit::section_header(1) + 0xC, 0x7F00); });
    with("raw data past the file", ": section out of range",
         [](auto& f) { vl::test::patch_u32(f, PeKit::section_header(0) + 0x14, static_cast<uint32_t>(f.size() - 0x100)); });
    with("raw pointer that would wrap", ": section out of range",
         [](auto& f) { vl::test::patch_u32(f, PeKit::section_header(0) + 0x14, 0xFFFFFF00); });
    with("virtual address that would wrap", ": section out of range",
         [](auto& f) { vl::test::patch_u32(f, PeKit::section_header(0) + 0xC, 0xFFFFFF00); });

    for (const auto& c : cases) {
        const std::string path = dir.file("m.dll");
        write_file(path, c.file);
        DllImage d;
        std::string error;
        EXPECT_FALSE(d.load(path, &error)) << c.what;
        EXPECT_EQ(error, path + c.message) << c.what;
        EXPECT_TRUE(d.empty()) << c.what;
        EXPECT_EQ(d.bytes(), nullptr) << c.what;
        EXPECT_FALSE(d.load(path, nullptr)) << c.what;  // a null error text is allowed
    }

    DllImage d;
    std::string error;
    EXPECT_FALSE(d.load(dir.file("absent.dll"), &error));
    EXPECT_EQ(error, "cannot open " + dir.file("absent.dll"));
    EXPECT_FALSE(d.load(dir.path(), &error));  // a folder cannot be read
    EXPECT_EQ(error, "cannot open " + dir.path());
}

TEST(DllImage, FailedLoadEmptiesAnEarlierImage) {
    TempDir dir;
    DllImage d;
    ASSERT_TRUE(d.load(small_kit().write_to(dir), nullptr));
    std::vector<uint8_t> bad = small_kit().build();
    vl::test::patch_u16(bad, kOpt, 0x10B);
    write_file(dir.file("bad.dll"), bad);
    EXPECT_FALSE(d.load(dir.file("bad.dll"), nullptr));
    EXPECT_TRUE(d.empty());
}

TEST(DllImage, AcceptsTheLargestSizeOfImage) {
    TempDir dir;
    std::vector<uint8_t> f = small_kit().build();
    vl::test::patch_u32(f, kOpt + 0x38, 0x4000000);
    write_file(dir.file("m.dll"), f);
    DllImage d;
    ASSERT_TRUE(d.load(dir.file("m.dll"), nullptr));
    EXPECT_EQ(d.size(), 0x4000000u);
    EXPECT_EQ(d.bytes()[0x3FFFFFF], 0);
    EXPECT_EQ(Obj(d.bytes()).u32(0x1234), 0xC0FFEE11u);
}

TEST(DllImage, LaysSectionsOutAtTheirRvas) {
    TempDir dir;
    PeKit k(0x10000000, 0x9000);
    k.add_section(".a", 0x1000, 0x800);
    k.add_section(".b", 0x2000, 0, vl::test::kSecData, 0x400);        // VirtualSize 0: all raw data
    k.add_section(".c", 0x4000, 0x10, vl::test::kSecData, 0x200);     // raw longer than VirtualSize
    for (uint32_t i = 0; i < 0x800; ++i) k.put_u8(0x1000 + i, static_cast<uint8_t>(i * 7 + 1));
    k.put_u32(0x2000, 0xB0B0B0B0);
    k.put_u32(0x23FC, 0xB1B1B1B1);   // the last four raw bytes
    k.put_u32(0x400C, 0xC0C0C0C0);   // the last four bytes inside VirtualSize
    k.put_u32(0x4010, 0xC1C1C1C1);   // raw bytes beyond VirtualSize
    k.put_u32(0x41F0, 0xC2C2C2C2);
    DllImage d;
    ASSERT_TRUE(d.load(k.write_to(dir), nullptr));
    const Obj img(d.bytes());
    ASSERT_EQ(d.size(), 0x9000u);
    EXPECT_EQ(d.image_base(), 0x10000000u);
    // Headers are copied.
    EXPECT_EQ(img.u16(0), 0x5A4D);
    EXPECT_EQ(img.u32(PeKit::kPeOffset), 0x00004550u);
    for (uint32_t i = 0; i < 0x800; ++i) ASSERT_EQ(img.u8(0x1000 + i), static_cast<uint8_t>(i * 7 + 1)) << i;
    EXPECT_EQ(img.u32(0x2000), 0xB0B0B0B0u);
    EXPECT_EQ(img.u32(0x23FC), 0xB1B1B1B1u);
    EXPECT_EQ(img.u32(0x400C), 0xC0C0C0C0u);
    for (uint32_t rva = 0x4010; rva < 0x4200; ++rva) ASSERT_EQ(img.u8(rva), 0) << std::hex << rva;
    // Bytes no header or section covers are zero.
    for (uint32_t rva : {0x400u, 0x1800u, 0x2400u, 0x3000u, 0x8FFFu}) EXPECT_EQ(img.u8(rva), 0) << std::hex << rva;
}

// A race writes all over its image; the next image of the same module (the buffer may be the same one) is
// again exactly the file laid out, every other byte zero.
TEST(DllImage, TheNextImageKeepsNothingOfTheLastOne) {
    TempDir dir;
    const std::string path = small_kit().write_to(dir);
    std::vector<uint8_t> first;
    {
        DllImage d;
        ASSERT_TRUE(d.load(path, nullptr));
        first.assign(d.bytes(), d.bytes() + d.size());
        std::memset(d.bytes(), 0xAB, d.size());
    }
    for (int i = 0; i < 2; ++i) {
        DllImage d;
        ASSERT_TRUE(d.load(path, nullptr));
        ASSERT_EQ(d.size(), first.size());
        EXPECT_EQ(u64_at(d, 0x3008), reinterpret_cast<uintptr_t>(d.bytes()) + 0x1234);
        std::vector<uint8_t> want = first;  // the pointer relocated to this image
        Obj(want.data()).set_u64(0x3008, u64_at(d, 0x3008));
        EXPECT_TRUE(std::equal(want.begin(), want.end(), d.bytes())) << "load " << i;
        std::memset(d.bytes(), 0xCD, d.size());
    }
}

TEST(DllImage, PointersFromDataReachTheirBytesAtAnyBase) {
    TempDir dir;
    for (uint64_t base : {0x180000000ull, 0x10000ull, 0x7FF7'0000'0000ull}) {
        ModuleKit k(base);
        k.put_text(0x5A000, "sim pointer target");
        k.put_f32(0x59290, 1234.5f);
        k.put_ptr(0x28B100, 0x5A000);
        k.put_ptr(0x28B10B, 0x59290);  // unaligned pointer field
        k.put_ptr(0x29B3E0, 0x29C000);  // a pointer into .data itself
        k.put_u64(0x28B200, base + 0x5A000);  // the same value without a relocation entry stays as linked
        DllImage d;
        ASSERT_TRUE(d.load(k.write_to(dir), nullptr));
        const Obj img(d.bytes());
        EXPECT_EQ(img.ptr(0x28B100), img.at(0x5A000));
        EXPECT_STREQ(reinterpret_cast<const char*>(img.ptr(0x28B100).data()), "sim pointer target");
        EXPECT_EQ(img.ptr(0x28B10B).f32(0), 1234.5f);
        EXPECT_EQ(img.ptr(0x29B3E0), img.at(0x29C000));
        EXPECT_EQ(u64_at(d, 0x28B200), base + 0x5A000);
    }
}

TEST(DllImage, RelocationWalkAppliesOnlyDir64EntriesInsideTheImage) {
    TempDir dir;
    const uint64_t base = 0x140000000ull;
    PeKit k(base, 0x8000);
    k.add_section(".data", 0x1000, 0x3000, vl::test::kSecData);
    k.put_u64(0x1000, 0x1111);
    k.put_u64(0x1010, 0x2222);
    k.put_u64(0x1020, 0x3333);
    k.put_u64(0x2000, 0x4444);
    k.put_u64(0x3000, 0x5555);
    // One block: a DIR64 entry, a HIGHLOW (type 3) entry, a type 0 entry, a type 12 entry.
    k.add_reloc_block(0x1000, {0xA000, 0x3010, 0x0020, 0xC020});
    // A DIR64 entry whose 8 bytes would reach past the image end, and one whose page is past it.
    k.add_reloc_block(0x7000, {0xAFFC, 0xAFF8});
    k.add_reloc_block(0x9000, {0xA000, 0x0000});
    // A block of size 4 ends the walk: the block after it is never applied.
    k.add_reloc_block(0x2000, {0xA000, 0x0000});
    k.add_reloc_block(0x2000, {}, 4);
    k.add_reloc_block(0x3000, {0xA000, 0x0000});
    k.set_reloc_rva(0x5000);
    DllImage d;
    std::string error;
    ASSERT_TRUE(d.load(k.write_to(dir), &error)) << error;
    const uint64_t delta = reinterpret_cast<uintptr_t>(d.bytes()) - base;
    EXPECT_EQ(u64_at(d, 0x1000), 0x1111 + delta);
    EXPECT_EQ(u64_at(d, 0x1010), 0x2222u);
    EXPECT_EQ(u64_at(d, 0x1020), 0x3333u);
    EXPECT_EQ(u64_at(d, 0x7FF8), delta);  // 8 bytes ending exactly at the image end are relocated
    EXPECT_EQ(Obj(d.bytes()).u32(0x7FFC), static_cast<uint32_t>(delta >> 32));
    EXPECT_EQ(u64_at(d, 0x2000), 0x4444 + delta);
    EXPECT_EQ(u64_at(d, 0x3000), 0x5555u);
}

TEST(DllImage, EmptyRelocationDirectoryLeavesPointersAsLinked) {
    TempDir dir;
    std::vector<uint8_t> f = small_kit(0x180000000ull).build();
    vl::test::patch_u32(f, kOpt + 0x9C, 0);
    write_file(dir.file("m.dll"), f);
    DllImage d;
    ASSERT_TRUE(d.load(dir.file("m.dll"), nullptr));
    EXPECT_EQ(u64_at(d, 0x3008), 0x180000000ull + 0x1234);
}

TEST(DllImage, RelocationBlocksRunningPastTheImageStopTheWalk) {
    TempDir dir;
    const uint64_t base = 0x140000000ull;
    // The directory claims far more than it holds and its last block ends at the image end; that block's size
    // field is exact, runs far past the image, or would wrap a 32-bit offset back to the directory's start.
    for (uint32_t block_size : {0x10u, 0x7FFFFFF0u, 0xFFFFFFF8u}) {
        PeKit k(base, 0x3000);
        k.add_section(".data", 0x1000, 0x1000, vl::test::kSecData);
        k.put_u64(0x1000, 0x77);
        k.put_u64(0x1008, 0x88);
        k.add_reloc_block(0x1000, {0xA000, 0x0000});
        k.add_reloc_block(0x1000, {0xA008, 0xA008, 0xA008, 0xA008}, block_size);
        k.set_reloc_rva(0x2FE4);
        std::vector<uint8_t> f = k.build();
        vl::test::patch_u32(f, kOpt + 0x9C, 0x100000);
        write_file(dir.file("m.dll"), f);
        DllImage d;
        std::string error;
        ASSERT_TRUE(d.load(dir.file("m.dll"), &error)) << error;
        const uint64_t delta = reinterpret_cast<uintptr_t>(d.bytes()) - base;
        EXPECT_EQ(u64_at(d, 0x1000), 0x77 + delta) << block_size;
        EXPECT_EQ(u64_at(d, 0x1008), 0x88 + 4 * delta) << block_size;  // each entry once, the walk ended
    }
}

// Random damage to the headers, the section table and the relocation directory never reads or writes outside
// the file or the image (the sanitizers watch), and a successful load always has a sane size.
TEST(DllImage, DamagedFilesNeverEscapeTheirBuffers) {
    PeKit k(0x180000000ull, 0x6000);
    k.add_section(".rdata", 0x1000, 0x1000);
    k.add_section(".data", 0x2000, 0x1000, vl::test::kSecData);
    for (uint32_t i = 0; i < 16; ++i) k.put_ptr(0x2000 + 8 * i, 0x1000 + 16 * i);
    const std::vector<uint8_t> good = k.build();
    const uint32_t reloc_at = [&] {
        uint32_t v;
        std::memcpy(&v, &good[PeKit::section_header(2) + 0x14], 4);
        return v;
    }();
    std::mt19937 rng(15);
    std::vector<uint32_t> hot;
    for (uint32_t i = 0; i < 0x40; ++i) hot.push_back(i);
    for (uint32_t i = PeKit::kPeOffset; i < PeKit::section_header(3); ++i) hot.push_back(i);
    for (uint32_t i = reloc_at; i < reloc_at + 0x60; ++i) hot.push_back(i);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> f = good;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c) f[hot[rng() % hot.size()]] = static_cast<uint8_t>(rng());
        if (rng() % 8 == 0) f.resize(rng() % f.size());
        DllImage d;
        std::string error;
        if (d.load_bytes(f, "m.dll", &error)) {
            ++loaded;
            ASSERT_GE(d.size(), 1u);
            ASSERT_LE(d.size(), DllImage::kMaxImageSize);
        } else {
            ASSERT_TRUE(d.empty());
            ASSERT_EQ(error.rfind("m.dll: ", 0), 0u) << error;
        }
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace

namespace {

// A DLL made by a real linker: the marked table in its .data points at its own strings and floats once loaded.
TEST(DllImage, RealLinkerRelocationsPointIntoTheImage) {
#ifndef VL_RELOC_PROBE_DLL
    GTEST_SKIP() << "no Windows cross compiler: the probe DLL was not built";
#else
    DllImage d;
    std::string error;
    ASSERT_TRUE(d.load(VL_RELOC_PROBE_DLL, &error)) << error;
    const Obj img(d.bytes());
    uint32_t at = 0;
    for (uint32_t rva = 0; rva + 56 <= d.size(); rva += 8)
        if (img.u64(rva) == 0x31424F5250564C56ull && img.u64(rva + 48) == 0x32424F5250564C56ull) at = rva;
    ASSERT_NE(at, 0u) << "marked table not found";
    const auto inside = [&](Obj p) { return p.addr() >= img.addr() && p.addr() < img.addr() + d.size(); };
    const char* want[] = {"vorlyn relocation probe: first, second, third", "first, second, third", "second, third"};
    for (int i = 0; i < 3; ++i) {
        const Obj p = img.ptr(at + 8 + 8 * i);
        ASSERT_TRUE(inside(p)) << i;
        EXPECT_STREQ(reinterpret_cast<const char*>(p.data()), want[i]);
    }
    ASSERT_TRUE(inside(img.ptr(at + 32)));
    EXPECT_EQ(img.ptr(at + 32).f32(0), 1024.0f);
    EXPECT_EQ(img.ptr(at + 40), img.at(at));
#endif
}

}  // namespace
