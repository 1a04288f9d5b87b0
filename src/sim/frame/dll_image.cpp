#include "sim/frame/dll_image.h"
#include "base/paths.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vl::sim {

namespace {

// Little-endian fields of the file; a field that does not lie wholly inside the file reads as 0.
struct FileView {
    const uint8_t* p;
    uint64_t n;

    uint64_t get(uint64_t off, unsigned width) const {
        if (off > n || width > n - off) return 0;
        uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[off + i]) << (8 * i);
        return v;
    }
    uint16_t u16(uint64_t off) const { return static_cast<uint16_t>(get(off, 2)); }
    uint32_t u32(uint64_t off) const { return static_cast<uint32_t>(get(off, 4)); }
    uint64_t u64(uint64_t off) const { return get(off, 8); }
};

bool fail(const std::string& message, std::string* error) {
    if (error) *error = message;
    return false;
}

// Applies the DIR64 entries of the base relocation directory [rva, rva + size) to the image. Any walk that
// would leave the image stops there; that still counts as success.
void relocate(uint8_t* image, uint32_t image_size, uint32_t rva, uint32_t size, uint64_t delta) {
    const uint32_t end = rva + size;  // a 32-bit sum, as the module's loader forms it
    const auto rd32 = [&](uint64_t off) {
        uint32_t v;
        std::memcpy(&v, image + off, 4);
        return v;
    };
    // o is kept in 64 bits so that a huge block size cannot wrap it back to the start of the directory.
    for (uint64_t o = rva; o + 8 <= end;) {
        if (o + 8 > image_size) return;
        const uint32_t page = rd32(o);
        const uint32_t block = rd32(o + 4);
        if (block < 8) return;
        for (uint64_t k = 8; k + 2 <= block; k += 2) {
            if (o + k + 2 > image_size) return;  // the rest of the block lies past the image
            uint16_t entry;
            std::memcpy(&entry, image + o + k, 2);
            if ((entry >> 12) != 10) continue;
            const uint64_t target = static_cast<uint64_t>(page) + (entry & 0xFFFu);
            if (target + 8 > image_size) continue;
            uint64_t v;
            std::memcpy(&v, image + target, 8);
            v += delta;
            std::memcpy(image + target, &v, 8);
        }
        o += block;
    }
}

// The one image buffer kept for reuse, and its size. Under AddressSanitizer every image gets its own buffer, so
// that a use after the race's end is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepSpare = false;
#else
constexpr bool kKeepSpare = true;
#endif
std::mutex g_spare_lock;
uint8_t* g_spare = nullptr;
size_t g_spare_bytes = 0;

// A buffer of `bytes` (whole pages), page-aligned like a mapped module, its contents left as they were; null
// when out of memory. The caller zeroes what the file's copies do not cover.
uint8_t* image_pages(size_t bytes) {
    uint8_t* p = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_spare_lock);
        if (g_spare && g_spare_bytes == bytes) std::swap(p, g_spare);
    }
    if (!p) p = static_cast<uint8_t*>(std::aligned_alloc(4096, bytes));
    return p;
}

// The zeroed bytes after the image: more than any module object in the image spans.
constexpr size_t kTailBytes = 0x10000;

// A byte range [from, to) of the image that a copy from the file fills.
struct Span {
    uint64_t from, to;
};

// Zeroes every byte of image[0, size) that no span covers: the image reads as zeroed pages with the copies on
// top, and the bytes the copies write are written once.
void zero_gaps(uint8_t* image, uint64_t size, std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    uint64_t at = 0;
    for (const Span& s : spans) {
        if (s.from > at) std::memset(image + at, 0, s.from - at);
        at = std::max(at, s.to);
    }
    if (at < size) std::memset(image + at, 0, size - at);
}

// A module file's bytes mapped read-only (no copy of a file of megabytes); empty when it cannot be mapped.
class FileMap {
public:
    explicit FileMap(const std::string& path) {
        const int fd = open_read(path);
        if (fd < 0) return;
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            // Populated at once: every page is read, and one fault per page would cost more than the copy.
            void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (p != MAP_FAILED) {
                p_ = static_cast<const uint8_t*>(p);
                n_ = static_cast<size_t>(st.st_size);
            }
        }
        close(fd);
    }
    ~FileMap() {
        if (p_) munmap(const_cast<uint8_t*>(p_), n_);
    }
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    const uint8_t* data() const { return p_; }
    size_t size() const { return n_; }

private:
    const uint8_t* p_ = nullptr;
    size_t n_ = 0;
};

}  // namespace

void DllImage::Free::operator()(uint8_t* p) const {
    if (kKeepSpare) {
        const std::lock_guard<std::mutex> lock(g_spare_lock);
        std::swap(p, g_spare);
        g_spare_bytes = bytes;
    }
    std::free(p);
}

void DllImage::clear() {
    bytes_.reset();
    size_ = 0;
}

bool DllImage::load(const std::string& path, std::string* error) {
    clear();
    if (const FileMap map(path); map.data()) return load_bytes(map.data(), map.size(), path, error);
    std::vector<uint8_t> file;  // an empty file, or one that cannot be mapped
    if (!read_whole(path, file)) return fail("cannot open " + path, error);
    return load_bytes(file, path, error);
}

bool DllImage::load_bytes(const std::vector<uint8_t>& file, const std::string& path, std::string* error) {
    return load_bytes(file.data(), file.size(), path, error);
}

bool DllImage::load_bytes(const uint8_t* file, size_t file_size, const std::string& path, std::string* error) {
    clear();
    const FileView f{file, file_size};
    if (file_size < 512 || file[0] != 'M' || file[1] != 'Z') return fail(path + ": not a PE file", error);

    const uint64_t pe = f.u32(0x3C);
    if (pe > f.n || f.n - pe < 4 || std::memcmp(file + pe, "PE\0\0", 4) != 0)
        return fail(path + ": no PE signature", error);

    const uint64_t opt = pe + 0x18;
    const uint16_t sections = f.u16(pe + 6);
    const uint16_t opt_size = f.u16(pe + 0x14);
    const uint16_t magic = f.u16(opt);
    const uint64_t image_base = f.u64(opt + 0x18);
    const uint32_t image_size = f.u32(opt + 0x38);
    const uint32_t headers_size = f.u32(opt + 0x3C);
    const uint32_t reloc_rva = f.u32(opt + 0x98);
    const uint32_t reloc_size = f.u32(opt + 0x9C);

    if (magic != 0x20B) return fail(path + ": not PE32+", error);
    image_base_ = image_base;
    if (image_size < 1 || image_size > kMaxImageSize) return fail(path + ": bad SizeOfImage", error);

    // Page-aligned like a mapped module; only the first SizeOfImage bytes are the image. Zeroed pages follow it,
    // so that a field read at its offset from an object at the image's end stays in the buffer.
    const size_t alloc_size = ((static_cast<size_t>(image_size) + 4095) & ~static_cast<size_t>(4095)) + kTailBytes;
    uint64_t head = headers_size;
    if (head > f.n) head = f.n;
    if (head > image_size) head = image_size;
    std::vector<Span> spans{{0, head}};
    std::vector<Span> raws;  // each section's place in the file, beside its span in the image
    const uint64_t table = opt + opt_size;
    for (uint32_t i = 0; i < sections; ++i) {
        const uint64_t s = table + 40ull * i;
        const uint32_t vsize = f.u32(s + 8);
        const uint32_t va = f.u32(s + 0xC);
        const uint32_t raw_size = f.u32(s + 0x10);
        const uint32_t raw_ptr = f.u32(s + 0x14);
        const uint64_t n = vsize == 0 ? raw_size : (vsize < raw_size ? vsize : raw_size);
        if (va + n > image_size || raw_ptr + n > f.n) return fail(path + ": section out of range", error);
        spans.push_back({va, va + n});
        raws.push_back({raw_ptr, raw_ptr + n});
    }

    uint8_t* image = image_pages(alloc_size);
    if (!image) return fail(path + ": out of memory", error);
    bytes_ = std::unique_ptr<uint8_t, Free>(image, Free{alloc_size});
    size_ = image_size;
    zero_gaps(image, alloc_size, spans);
    // In the file's order: where sections overlap, the later one's bytes stand.
    for (size_t i = 0; i < spans.size(); ++i) {
        const uint64_t from = i == 0 ? 0 : raws[i - 1].from;
        std::memcpy(image + spans[i].from, file + from, spans[i].to - spans[i].from);
    }

    if (reloc_size != 0)
        relocate(image, image_size, reloc_rva, reloc_size, reinterpret_cast<uintptr_t>(image) - image_base);
    return true;
}

}  // namespace vl::sim
