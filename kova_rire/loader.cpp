/*
 * Loads a 64-bit Windows DLL into this process without the system's loader: it reads the file,
 * lays out its sections, adjusts addresses, binds imports to host functions, runs the start-up
 * code and looks up the exports. Loader::load runs these steps in a fixed order, each relying on
 * the checks and fields of those before it. Every failing step leaves its message in the caller's
 * error string and returns false. The mapping is recorded in the caller's Module as soon as it
 * exists, so load_module can release it after a failure.
 */
#include "loader.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/paths.h"
#include "runtime.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vl::kova {

// Set as soon as the image is mapped, so it is valid while the initialisers run; g_base follows
// only after they have finished.
uint8_t* kova_pe_base = nullptr;
uint8_t* g_base = nullptr;
Exports E = {};

// The order has to match the pointers in Exports, because bind_exports copies the addresses over
// that struct in one block. The names are compared whole: the two End entries differ only in their
// encoded parameters.
const char* const kExportNames[kExportCount] = {
    "?Init@CSeq@yt@@SAXAEBUSConfigPlay@@@Z",
    "?Exec@CSeq@yt@@SAXPEBVCGameInput@@@Z",
    "?End@CSeq@yt@@SAXXZ",
    "?End@CSeq@yt@@SAXPEAXPEAH0101@Z",
    "?GetPlayState@CSeq@yt@@SAXPEAUSPlayState@@@Z",
    "?Get2DInfoMeter@CSeq@yt@@SA_NPEAUS2DInfoMeter@@@Z",
    "?Get2DInfoRace@CSeq@yt@@SA_NPEAUS2DInfoRace@@@Z",
    "?GetInfoMyCarDisp@CSeq@yt@@SA_NPEAUSInfoCarDisp@@PEAUSInfoCarEffect@@@Z",
    "?GetInfoCarCamera@CSeq@yt@@SA_NPEAUSInfoCarCamera@@@Z",
    "?GetSEInfoMyCar@CSeq@yt@@SA_NPEAUSSEInfoMyCar@@@Z",
    "?GetInfoRivalCarDisp@CSeq@yt@@SA_NHPEAUSInfoCarDisp@@PEAUSInfoCarEffect@@@Z",
    "?GetInfoOtherCarDisp@CSeq@yt@@SA_NHPEAUSInfoCarDisp@@PEAUSInfoCarEffect@@@Z",
    "?GetPlayResult@CSeq@yt@@SA_NPEAUSPlayResult@@@Z",
    "?GetPlayLog@CSeq@yt@@SA_NPEAUSPlayLog@@@Z",
    "?GetReactiveParam@CSeq@yt@@SA_NAEAUSReactiveParam@@@Z",
    "?GetInfoMyCarPlace@CSeq@yt@@SA_NPEAUSInfoPlace@@@Z",
    "?Get2DInfoSign@CSeq@yt@@SA_NPEAUS2DInfoSign@@@Z",
    "?Get2DInfoJctSelect@CSeq@yt@@SA_NPEAUS2DInfoJctSelect@@@Z",
    "?Get2DInfoTimeAttack@CSeq@yt@@SA_NPEAUS2DInfoTimeAttack@@@Z",
    "?GetInfoJctBlockDisp@CSeq@yt@@SA_NPEAUSInfoJctBlockDisp@@@Z",
    "?Get2DInfoCutIn@CSeq@yt@@SA_NPEAUS2DInfoCutIn@@@Z",
    "?GetInfoMirrorCamera@CSeq@yt@@SA_NPEAUSInfoCarCamera@@@Z",
    "?Get2DInfoStory@CSeq@yt@@SA_NPEAUS2DInfoStory@@@Z",
    "?GetInfoLine@CSeq@yt@@SA_NPEAUcmnVECTOR3@@0M@Z",
    "?GetSEListener@CSeq@yt@@SA_NPEAUSSEListener@@@Z",
    "?GetSEInfoRivalCar@CSeq@yt@@SA_NHPEAUSSEInfoRivalCar@@@Z",
    "?GetSEInfoOtherCar@CSeq@yt@@SA_NHPEAUSSEInfoOtherCar@@@Z",
    "?Get2DInfoTarget@CSeq@yt@@SA_NPEAUS2DInfoTarget@@@Z",
    "?Get2DInfoPhantom@CSeq@yt@@SA_NPEAUS2DInfoPhantom@@@Z",
    "?Get2DInfoBattle@CSeq@yt@@SA_NPEAUS2DInfoBattle@@@Z",
    "?GetInfoJctDecideLine@CSeq@yt@@SA_NPEAUcmnVECTOR3@@00@Z",
    "?GetInfoGoalLine@CSeq@yt@@SA_NPEAUcmnVECTOR3@@0@Z",
    "?GetInfoSplitLine@CSeq@yt@@SA_NPEAUcmnVECTOR3@@0@Z",
};

namespace {

using StatusInit = KOVA_MSABI int (*)();
using VoidInit = KOVA_MSABI void (*)();
using EntryFn = KOVA_MSABI int (*)(void* base, uint32_t reason, void* reserved);

// Copies the bytes, so the address may be unaligned. The caller has checked the range.
template <class T>
T get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Bounds of the file buffer or of the image; every range is checked before it is read.
struct Span {
    const uint8_t* p;
    uint64_t size;
    // Subtracting instead of adding off + len avoids overflow. With size 100, offset 96 and length
    // 8 the test is 8 <= 4, which fails; an offset beyond the size is refused before the
    // subtraction could wrap.
    bool has(uint64_t off, uint64_t len) const { return off <= size && len <= size - off; }
    // A zero-terminated text starting at `off` that ends inside the span.
    const char* text(uint64_t off) const {
        // Finding the terminator first means that a later strcmp on the text stays inside the
        // span.
        if (off >= size || !std::memchr(p + off, 0, size - off)) return nullptr;
        return reinterpret_cast<const char*>(p + off);
    }
};

// Serves one load. It refers to the caller's Module and error string, so both must outlive it.
class Loader {
public:
    Loader(Module& m, std::string& error) : m_(m), error_(error) {}

    bool load(const char* path, Exports& exports);
    bool ran_code() const { return ran_code_; }

private:
    bool fail(const std::string& text) {
        error_ = text;
        return false;
    }
    bool damaged(const char* what) { return fail(std::string("fatal: damaged dll (") + what + ")"); }
    Span image() const { return {m_.base, m_.size}; }
    bool read_file(const char* path);
    bool map();
    bool relocate();
    bool bind_imports();
    bool run_initialisers();
    bool bind_exports(Exports& exports);

    Module& m_;
    std::string& error_;
    std::vector<uint8_t> file_;
    // File offset of the PE signature, set by map(). The 184 bytes checked from there cover the
    // directory fields that relocate() and bind_imports() read from the file buffer.
    uint32_t pe_ = 0;
    bool ran_code_ = false;
};

bool Loader::read_file(const char* path) {
    // Only a regular file opens, and never waits (a FIFO); a folder counts as opened but has no bytes to give.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(vl::fopen_read(path), std::fclose);
    if (!f) return fail(errno == EISDIR ? "fatal: read dll" : "fatal: open dll");
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return fail("fatal: read dll");
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return fail("fatal: read dll");
    // An empty file gets through here and is refused by the first check in map().
    file_.resize(static_cast<size_t>(size));
    if (std::fread(file_.data(), 1, file_.size(), f.get()) != file_.size()) return fail("fatal: read dll");
    return true;
}

bool Loader::map() {
    const Span file{file_.data(), file_.size()};
    // The four bytes at offset 60 give the position of the PE header; 0x8664 is the x64 machine
    // type.
    if (!file.has(60, 4)) return fail("fatal: not PE32+ x64");
    pe_ = get<uint32_t>(file.p + 60);
    if (!file.has(pe_, 6) || std::memcmp(file.p + pe_, "PE\0\0", 4) != 0 || get<uint16_t>(file.p + pe_ + 4) != 0x8664)
        return fail("fatal: not PE32+ x64");
    if (!file.has(pe_, 184)) return damaged("headers cut short");
    const uint16_t nsections = get<uint16_t>(file.p + pe_ + 6);
    const uint16_t opt_size = get<uint16_t>(file.p + pe_ + 20);
    m_.preferred = get<uint64_t>(file.p + pe_ + 48);
    const uint32_t image_size = get<uint32_t>(file.p + pe_ + 80);
    const uint32_t headers_size = get<uint32_t>(file.p + pe_ + 84);
    // The section table follows the 24 bytes of signature and file header and the optional header:
    // a header at 256 with an optional size of 240 puts it at 520.
    const uint64_t table = uint64_t{pe_} + 24 + opt_size;
    if (!file.has(table, uint64_t{nsections} * 40)) return damaged("section table outside the file");
    if (headers_size > image_size || !file.has(0, headers_size)) return damaged("headers larger than the file");

    // Without MAP_FIXED the preferred address is only a hint, so nothing already mapped there is
    // replaced and relocate() makes up the difference. The pages start zeroed, and writable
    // because the next steps patch them.
    void* base = ::mmap(reinterpret_cast<void*>(m_.preferred), image_size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return fail("fatal: mmap");
    m_.base = static_cast<uint8_t*>(base);
    m_.size = image_size;
#if defined(__SANITIZE_ADDRESS__)
    // The module keeps its heap blocks in its image: let the leak checker see those pointers.
    __lsan_register_root_region(base, image_size);
#endif
    kova_pe_base = m_.base;
    std::memcpy(m_.base, file.p, headers_size);
    for (uint16_t i = 0; i < nsections; ++i) {
        const uint8_t* s = file.p + table + 40u * i;
        const uint32_t vsize = get<uint32_t>(s + 8);
        const uint32_t va = get<uint32_t>(s + 12);
        const uint32_t raw_size = get<uint32_t>(s + 16);
        const uint32_t raw_ptr = get<uint32_t>(s + 20);
        // Data in the file may be padded beyond the section's virtual size, and a section may be
        // larger in memory than in the file. With 0x200 bytes in the file and 0x1000 in memory,
        // the remaining 0xE00 keep the zeros of the fresh mapping.
        const uint32_t n = raw_size < vsize ? raw_size : vsize;
        if (!file.has(raw_ptr, n) || !image().has(va, n)) return damaged("section outside the file or the image");
        std::memcpy(m_.base + va, file.p + raw_ptr, n);
    }
    std::fprintf(stderr, "mapped at %p (preferred 0x%llx, delta %lld)\n", base,
                 static_cast<unsigned long long>(m_.preferred),
                 static_cast<long long>(reinterpret_cast<uint64_t>(base) - m_.preferred));
    return true;
}

bool Loader::relocate() {
    // Unsigned wrap-around makes this work for a lower address too. An image preferring
    // 0x180000000 but mapped at 0x190000000 has a delta of 0x10000000, so a stored 0x180001000
    // becomes 0x190001000.
    const uint64_t delta = reinterpret_cast<uint64_t>(m_.base) - m_.preferred;
    const uint32_t dir = get<uint32_t>(file_.data() + pe_ + 176);
    const uint32_t dir_size = get<uint32_t>(file_.data() + pe_ + 180);
    if (delta == 0 || dir_size == 0) return true;
    const Span img = image();
    if (!img.has(dir, dir_size)) return damaged("relocations outside the image");
    for (uint64_t off = 0; off < dir_size;) {
        if (off + 8 > dir_size) return damaged("relocation block cut short");
        const uint8_t* block = m_.base + dir + off;
        const uint32_t page = get<uint32_t>(block);
        const uint32_t size = get<uint32_t>(block + 4);
        if (size == 0) return fail("fatal: unsupported reloc");  // would never advance the walk
        if (size > dir_size - off) return damaged("relocation block outside its directory");
        // A block is an 8-byte header and 2-byte entries, so 12 bytes hold two. Sizes of 8 or less
        // give none, which keeps the unsigned subtraction from wrapping.
        const uint32_t entries = size >= 9 ? (size - 8) / 2 : 0;
        for (uint32_t k = 0; k < entries; ++k) {
            const uint16_t e = get<uint16_t>(block + 8 + 2 * k);
            // The top four bits are the type and the low twelve the offset in the page: 0xA123 on
            // page 0x5000 is type 10, a 64-bit address, at 0x5123. Type 0 is padding.
            const int type = e >> 12;
            if (type == 0) continue;
            if (type != 10) return fail("fatal: unsupported reloc");
            const uint64_t at = uint64_t{page} + (e & 0xFFF);
            if (!img.has(at, 8)) return damaged("relocation outside the image");
            const uint64_t v = get<uint64_t>(m_.base + at) + delta;
            std::memcpy(m_.base + at, &v, 8);
        }
        off += size;
    }
    return true;
}

// Walks the 20-byte import descriptors up to the one without a name and puts a host address in
// each import slot. Functions are matched by name alone; the library name appears only in the
// error message. This has to happen while the whole image is still writable.
bool Loader::bind_imports() {
    const Span img = image();
    const uint32_t dir = get<uint32_t>(file_.data() + pe_ + 144);
    if (dir == 0) return true;
    for (uint64_t d = dir;; d += 20) {
        if (!img.has(d, 20)) return damaged("import descriptor outside the image");
        const uint8_t* desc = m_.base + d;
        const uint32_t name_rva = get<uint32_t>(desc + 12);
        if (name_rva == 0) return true;
        const char* dll = img.text(name_rva);
        if (!dll) return damaged("import library name outside the image");
        const uint32_t first_thunk = get<uint32_t>(desc + 16);
        // Without a separate name table the slots themselves hold the name entries. That works
        // because each entry is read before its slot is overwritten.
        const uint32_t names = get<uint32_t>(desc) ? get<uint32_t>(desc) : first_thunk;
        for (uint64_t k = 0;; ++k) {
            if (!img.has(names + 8 * k, 8) || !img.has(first_thunk + 8 * k, 8))
                return damaged("import table outside the image");
            const uint64_t entry = get<uint64_t>(m_.base + names + 8 * k);
            if (entry == 0) break;
            // The top bit marks an import by number, which has no name to look up.
            if (entry >> 63) return fail("fatal: import by ordinal");
            // The name follows a 2-byte hint.
            const char* fn = img.text((entry & 0xFFFFFFFFu) + 2);
            if (!fn) return damaged("import name outside the image");
            void* host = nullptr;
            // The search does not stop at a match, so the last stub of a name wins.
            for (size_t s = 0; s < kStubCount; ++s)
                if (std::strcmp(KOVA_PE_STUBS[s].name, fn) == 0) host = KOVA_PE_STUBS[s].fn;
            if (!host) return fail(std::string("missing import ") + dll + "!" + fn);
            std::memcpy(m_.base + first_thunk + 8 * k, &host, 8);
        }
    }
}

// Runs the start-up functions whose addresses lie in tables in the image, then the entry point.
// Relocation must be done, since the slots hold absolute addresses.
bool Loader::run_initialisers() {
    const auto code_ptr = [&](uint32_t rva, uint64_t& fn) {
        fn = get<uint64_t>(m_.base + rva);
        const uint64_t start = reinterpret_cast<uint64_t>(m_.base);
        // An empty slot is accepted and skipped by the callers. The comparison with the start
        // comes first, so the subtraction cannot wrap.
        return fn == 0 || (fn >= start && fn - start < kCodeBytes);
    };
    uint64_t fn = 0;
    if (!code_ptr(kStatusInitRvas[0], fn)) return damaged("initialiser outside the code");
    // The second status function runs only if the first is absent or returned 0.
    if (fn == 0 || reinterpret_cast<StatusInit>(fn)() == 0) {
        if (!code_ptr(kStatusInitRvas[1], fn)) return damaged("initialiser outside the code");
        if (fn) reinterpret_cast<StatusInit>(fn)();
    }
    for (uint32_t rva : kInitRvas) {
        if (!code_ptr(rva, fn)) return damaged("initialiser outside the code");
        if (fn) reinterpret_cast<VoidInit>(fn)();
    }
    // Reason 1 is the process-attach notification of a DLL entry point.
    reinterpret_cast<EntryFn>(m_.base + kEntryRva)(m_.base, 1, nullptr);
    return true;
}

// All addresses are collected before the caller's table is touched, so a missing name leaves it
// unchanged.
bool Loader::bind_exports(Exports& exports) {
    void* found[kExportCount] = {};
    for (int i = 0; i < kExportCount; ++i) {
        found[i] = find_export(m_, kExportNames[i]);
        if (!found[i]) return fail(std::string("no export ") + kExportNames[i]);
    }
    std::memcpy(&exports, found, sizeof found);
    return true;
}

bool Loader::load(const char* path, Exports& exports) {
    if (!read_file(path) || !map() || !relocate() || !bind_imports()) return false;
    // The size test covers the slot of the second status initialiser, and the byte test refuses an
    // image whose code at the probe is not the expected one before it is patched.
    if (m_.size < kStatusInitRvas[1] + 8 || m_.base[kProbeRva] != 0x48) return fail("fatal: unexpected __chkstk bytes");
    m_.base[kProbeRva] = 0xC3;  // the stack probe returns at once: the host's stack is committed already
    // Comes after the last write to the code by relocation, import binding and the probe patch,
    // and before the first call into it.
    if (::mprotect(m_.base, kCodeBytes, PROT_READ | PROT_EXEC) != 0) return fail("fatal: mprotect text");
    // Set before the first initialiser, so a failure halfway through them also counts as module
    // code having run.
    ran_code_ = true;
    if (!run_initialisers()) return false;
    // Swapping with an empty vector gives the memory back, which clear() need not do. No later
    // step reads the file buffer, as find_export works on the image.
    std::vector<uint8_t>().swap(file_);
    g_base = m_.base;
    return bind_exports(exports);
}

}  // namespace

bool load_module(const char* path, Module& module, Exports& exports, std::string& error) {
    module = Module{};
    Loader loader(module, error);
    if (loader.load(path, exports)) return true;
    // Once module code has run, its blocks hang off the image: keep it for the exit that follows.
    if (!loader.ran_code()) unload_module(module);
    return false;
}

// Accepts a Module that was never mapped or is already unloaded. Addresses taken from its exports
// are invalid afterwards, and the two base pointers are cleared only if they refer to this
// mapping.
void unload_module(Module& module) {
    if (module.base) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_unregister_root_region(module.base, module.size);
#endif
        ::munmap(module.base, module.size);
    }
    if (kova_pe_base == module.base) kova_pe_base = nullptr;
    if (g_base == module.base) g_base = nullptr;
    module = Module{};
}

// Resolves a name through three tables: its position in the name table selects an ordinal, which
// indexes the function table. If the name at position 2 has ordinal 5, the result comes from
// function entry 5. Null means no image, no such name or a table outside the image.
void* find_export(const Module& module, const char* name) {
    if (!module.base) return nullptr;
    const Span img{module.base, module.size};
    if (!img.has(60, 4)) return nullptr;
    const uint32_t pe = get<uint32_t>(module.base + 60);
    if (!img.has(uint64_t{pe} + 136, 4)) return nullptr;
    const uint32_t dir = get<uint32_t>(module.base + pe + 136);
    if (dir == 0 || !img.has(dir, 40)) return nullptr;
    const uint8_t* d = module.base + dir;
    const uint32_t nfuncs = get<uint32_t>(d + 20);
    const uint32_t nnames = get<uint32_t>(d + 24);
    const uint32_t funcs = get<uint32_t>(d + 28);
    const uint32_t names = get<uint32_t>(d + 32);
    const uint32_t ords = get<uint32_t>(d + 36);
    // The counts come from the image, so they are widened to 64 bits before multiplying; a huge
    // count then fails the check instead of wrapping to a small one.
    if (!img.has(names, uint64_t{nnames} * 4) || !img.has(ords, uint64_t{nnames} * 2) ||
        !img.has(funcs, uint64_t{nfuncs} * 4))
        return nullptr;
    for (uint32_t i = 0; i < nnames; ++i) {
        const char* n = img.text(get<uint32_t>(module.base + names + 4 * i));
        if (!n || std::strcmp(n, name) != 0) continue;
        const uint16_t ord = get<uint16_t>(module.base + ords + 2 * i);
        if (ord >= nfuncs) return nullptr;
        const uint32_t rva = get<uint32_t>(module.base + funcs + 4 * ord);
        // The address must lie within the image, but it is not checked to be code.
        return rva < module.size ? module.base + rva : nullptr;
    }
    return nullptr;
}

}  // namespace vl::kova
