#include "data/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "base/file_replace.h"
#include "base/paths.h"
#include "data/lang.h"
#include "data/workers.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

constexpr size_t kChunk = 1048576;
constexpr uint64_t kParallelBytes = 4 << 20;  // smaller archives are extracted on the calling thread
constexpr uint64_t kTailMax = 65557;  // end record and the longest comment
constexpr uint32_t kSigEnd = 0x06054b50;
constexpr uint32_t kSigLocator = 0x07064b50;
constexpr uint32_t kSigEnd64 = 0x06064b50;
constexpr uint32_t kSigEntry = 0x02014b50;
constexpr uint32_t kSigLocal = 0x04034b50;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint64_t u64(const uint8_t* p) { return uint64_t{u32(p)} | uint64_t{u32(p + 4)} << 32; }

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

using Sink = std::function<bool(const uint8_t*, size_t)>;

struct Entry {
    std::string stored_name;  // as in the directory, separators turned into '/'
    std::string name;         // normalised
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t csize = 0;
    uint64_t usize = 0;
    uint64_t local = 0;
    bool skip = false;  // directory entry or empty name
};

// The chunk buffers of one reader thread: compressed input and inflated output.
struct Buffers {
    std::unique_ptr<uint8_t[]> in{new uint8_t[kChunk]};
    std::unique_ptr<uint8_t[]> out{new uint8_t[kChunk]};
};

class ZipFile {
public:
    ~ZipFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool open(const std::string& path, std::string* error);
    // 1: an entry was read; 0: no more entries; -1: failure (error set).
    int next(Entry& e, std::string* error);
    bool extract(const Entry& e, const Sink& sink, std::string* error) {
        if (!own_) own_ = std::make_unique<Buffers>();
        return extract(e, sink, error, *own_);
    }
    // The same with the caller's buffers (entries may be extracted on several threads at once).
    bool extract(const Entry& e, const Sink& sink, std::string* error, Buffers& bufs) const;

private:
    // Reads exactly count bytes at the offset into the buffer (resized to count).
    bool read_at(uint64_t offset, size_t count, std::vector<uint8_t>& buf) const;

    int fd_ = -1;
    uint64_t size_ = 0;
    std::vector<uint8_t> dir_;
    uint64_t count_ = 0;
    uint64_t done_ = 0;
    size_t pos_ = 0;
    std::unique_ptr<Buffers> own_;  // one pair of chunk buffers per walk, made when it first extracts
};

bool ZipFile::read_at(uint64_t offset, size_t count, std::vector<uint8_t>& buf) const {
    buf.resize(count);
    size_t got = 0;
    while (got < count) {
        const ssize_t r = ::pread(fd_, buf.data() + got, count - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool ZipFile::open(const std::string& path, std::string* error) {
    fd_ = open_read(path);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        // A folder opens but has no tail to read; anything else that is not a file does not open.
        set_error(error, (fd_ < 0 && errno == EISDIR ? "cannot read " : "cannot open ") + path);
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ <= 21) {
        set_error(error, "not a zip file");
        return false;
    }
    const uint64_t tail_len = std::min(size_, kTailMax);
    const uint64_t tail_at = size_ - tail_len;
    std::vector<uint8_t> tail;
    if (!read_at(tail_at, tail_len, tail)) {
        set_error(error, "cannot read " + path);
        return false;
    }
    int64_t at = static_cast<int64_t>(tail_len) - 22;
    while (at >= 0 && u32(tail.data() + at) != kSigEnd) --at;
    if (at < 0) {
        set_error(error, "not a zip file (no end record)");
        return false;
    }
    const uint8_t* end = tail.data() + at;
    const uint64_t end_at = tail_at + static_cast<uint64_t>(at);
    count_ = u16(end + 10);
    uint64_t dir_size = u32(end + 12);
    uint64_t dir_at = u32(end + 16);
    if (count_ == 0xFFFF || dir_size == 0xFFFFFFFF || dir_at == 0xFFFFFFFF) {
        std::vector<uint8_t> rec;
        if (end_at < 20 || !read_at(end_at - 20, 20, rec) || u32(rec.data()) != kSigLocator) {
            set_error(error, "damaged zip64 locator");
            return false;
        }
        const uint64_t rec_at = u64(rec.data() + 8);
        if (!read_at(rec_at, 56, rec) || u32(rec.data()) != kSigEnd64) {
            set_error(error, "damaged zip64 end record");
            return false;
        }
        count_ = u64(rec.data() + 32);
        dir_size = u64(rec.data() + 40);
        dir_at = u64(rec.data() + 48);
    }
    bool read = dir_at <= size_ && dir_size <= size_ - dir_at;
    try {
        read = read && read_at(dir_at, dir_size, dir_);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    if (!read) {
        set_error(error, "damaged central directory");
        return false;
    }
    return true;
}

int ZipFile::next(Entry& e, std::string* error) {
    if (done_ >= count_) return 0;
    const size_t n = dir_.size();
    if (n - pos_ < 46 || u32(dir_.data() + pos_) != kSigEntry) {
        set_error(error, "damaged central directory entry");
        return -1;
    }
    const uint8_t* p = dir_.data() + pos_;
    const size_t name_len = u16(p + 28), extra_len = u16(p + 30), comment_len = u16(p + 32);
    if (n - pos_ - 46 < name_len + extra_len + comment_len) {
        set_error(error, "damaged central directory entry");
        return -1;
    }
    e = Entry{};
    e.method = u16(p + 10);
    e.crc = u32(p + 16);
    e.csize = u32(p + 20);
    e.usize = u32(p + 24);
    e.local = u32(p + 42);
    // Zip64 extended information: 64-bit values for exactly those fields that hold all ones.
    const uint8_t* x = p + 46 + name_len;
    for (size_t at = 0; extra_len - at >= 4;) {
        const uint16_t id = u16(x + at), len = u16(x + at + 2);
        size_t data = at + 4;
        const size_t block_end = std::min(extra_len, data + len);
        if (id == 1) {
            for (uint64_t* field : {&e.usize, &e.csize, &e.local}) {
                if (*field != 0xFFFFFFFF) continue;
                if (block_end - data < 8) break;  // not inside the block: the 32-bit value stays
                *field = u64(x + data);
                data += 8;
            }
        }
        at += 4 + size_t{len};
        if (at > extra_len) break;
    }
    e.stored_name.assign(reinterpret_cast<const char*>(p + 46), name_len);
    std::replace(e.stored_name.begin(), e.stored_name.end(), '\\', '/');
    pos_ += 46 + name_len + extra_len + comment_len;
    ++done_;
    if (e.stored_name.empty() || e.stored_name.back() == '/') {
        e.skip = true;
        return 1;
    }
    const fs::path normal = fs::path(e.stored_name).lexically_normal();
    if (normal.has_root_directory() || normal.has_root_name() || (!normal.empty() && *normal.begin() == "..")) {
        set_error(error, "unsafe file name in the zip: " + e.stored_name);
        return -1;
    }
    e.name = normal.string();
    return 1;
}

bool ZipFile::extract(const Entry& e, const Sink& sink, std::string* error, Buffers& bufs) const {
    const std::string& name = e.stored_name;
    if (e.method != 0 && e.method != 8) {
        set_error(error, name + ": compression method " + std::to_string(e.method) + " (only stored and deflate)");
        return false;
    }
    std::vector<uint8_t> local;
    if (!read_at(e.local, 30, local) || u32(local.data()) != kSigLocal) {
        set_error(error, name + ": damaged local header");
        return false;
    }
    uint64_t at = e.local + 30 + u16(local.data() + 26) + u16(local.data() + 28);
    uint8_t* const in = bufs.in.get();
    uint8_t* const out = bufs.out.get();

    z_stream zs{};
    const bool deflate = e.method == 8;
    if (deflate && inflateInit2(&zs, -15) != Z_OK) {
        set_error(error, "zlib");
        return false;
    }
    auto fail = [&](std::string text) {
        if (deflate) inflateEnd(&zs);
        set_error(error, std::move(text));
        return false;
    };
    uLong crc = crc32(0, nullptr, 0);
    uint64_t count = 0;
    // Hands bytes on; an entry that grows past its declared size stops here, before anything more is
    // written (a zip bomb cannot fill the disk).
    auto give = [&](const uint8_t* data, size_t len, std::string& why) {
        if (len > e.usize - count) {
            why = name + ": damaged (size or CRC does not match)";
            return false;
        }
        if (!sink(data, len)) {
            why = "cannot write " + name;
            return false;
        }
        crc = crc32_z(crc, data, len);
        count += len;
        return true;
    };
    uint64_t remaining = e.csize;
    bool ended = !deflate && remaining == 0;
    std::string why;
    while (!ended) {
        if (remaining == 0) return fail(name + ": damaged data (ends early)");
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kChunk, remaining));
        size_t got = 0;
        while (got < chunk) {
            const ssize_t r = ::pread(fd_, in + got, chunk - got, static_cast<off_t>(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        if (got < chunk) return fail(name + ": the zip is cut short");
        at += chunk;
        remaining -= chunk;
        if (!deflate) {
            if (!give(in, chunk, why)) return fail(why);
            ended = remaining == 0;
            continue;
        }
        zs.next_in = in;
        zs.avail_in = static_cast<uInt>(chunk);
        for (;;) {
            zs.next_out = out;
            zs.avail_out = static_cast<uInt>(kChunk);
            const int r = inflate(&zs, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return fail(name + ": damaged data");
            const size_t produced = kChunk - zs.avail_out;
            if (produced && !give(out, produced, why)) return fail(why);
            if (r == Z_STREAM_END) {
                ended = true;  // compressed bytes left over are ignored
                break;
            }
            if (zs.avail_out != 0) break;  // wants more input
        }
    }
    if (deflate) inflateEnd(&zs);
    if (count != e.usize || static_cast<uint32_t>(crc) != e.crc) {
        set_error(error, name + ": damaged (size or CRC does not match)");
        return false;
    }
    return true;
}

using Visitor = std::function<bool(const Entry&, ZipFile&)>;

// Walks the entries in directory order; false when the zip is damaged, an entry is refused, or the
// visitor stopped the walk.
bool zip_each(const std::string& zip, std::string* error, const Visitor& visit) {
    ZipFile z;
    if (!z.open(zip, error)) return false;
    Entry e;
    for (int r; (r = z.next(e, error)) != 0;) {
        if (r < 0) return false;
        if (!e.skip && !visit(e, z)) return false;
    }
    return true;
}

// Extracts one entry into its file below the folder.
bool write_entry(const ZipFile& z, const Entry& entry, const std::string& folder, Buffers& bufs, std::string* error) {
    const std::string out_path = folder + "/" + entry.name;
    std::error_code ec;
    fs::create_directories(fs::path(out_path).parent_path(), ec);
    // O_NOFOLLOW: the folder is the caller's fresh work folder; a link found in it is not ours.
    const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        set_error(error, "cannot write " + out_path);
        return false;
    }
    bool wrote = true;
    const bool ok = z.extract(
        entry, [&](const uint8_t* data, size_t len) { return wrote = wrote && write_all(fd, {reinterpret_cast<const char*>(data), len}); }, error,
        bufs);
    const bool closed = ::close(fd) == 0;
    if (!ok) return false;
    if (!wrote || !closed) {
        set_error(error, "cannot write " + out_path);
        return false;
    }
    return true;
}

// Whether entries can be written in any order with the same result: no name twice, and no name that is
// also the folder of another.
bool independent(const std::vector<Entry>& entries) {
    std::unordered_set<std::string> names, folders;
    for (const Entry& e : entries) {
        if (!names.insert(e.name).second) return false;
        for (size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1))
            folders.insert(e.name.substr(0, slash));
    }
    for (const std::string& f : folders)
        if (names.count(f)) return false;
    return true;
}

}  // namespace

bool unzip_to(const std::string& zip, const std::string& folder, std::string* error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    ZipFile z;
    if (!z.open(zip, error)) return false;
    // First the whole directory: names and the declared total are checked before anything is written.
    std::vector<Entry> entries;
    uint64_t total = 0;
    Entry e;
    for (int r; (r = z.next(e, error)) != 0;) {
        if (r < 0) return false;
        if (e.skip) continue;
        total += std::min(e.usize, kUnzipMaxTotal + 1);
        if (total > kUnzipMaxTotal) {
            set_error(error, "the zip would unpack to more than 8 GiB");
            return false;
        }
        entries.push_back(std::move(e));
    }
    if (entries.size() < 2 || total < kParallelBytes || worker_count() == 0 || !independent(entries)) {
        Buffers bufs;
        for (const Entry& entry : entries)
            if (!write_entry(z, entry, folder, bufs, error)) return false;
        return true;
    }
    // Entries go to the pool; each participant claims them in directory order with buffers of its own.
    // After a failure nobody claims more, and the failure reported is the first in directory order, as
    // one thread would have met it (every earlier entry was claimed, so it has finished).
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::string> errors(entries.size());
    std::vector<char> bad(entries.size(), 0);
    parallel_for(std::min(entries.size(), static_cast<size_t>(worker_count()) + 1), [&](size_t) {
        Buffers bufs;
        for (size_t k; !failed.load() && (k = next.fetch_add(1)) < entries.size();) {
            if (!write_entry(z, entries[k], folder, bufs, &errors[k])) {
                bad[k] = 1;
                failed = true;
            }
        }
    });
    for (size_t k = 0; k < entries.size(); ++k) {
        if (bad[k]) {
            set_error(error, std::move(errors[k]));
            return false;
        }
    }
    return true;
}

bool zip_pack_json(const std::string& zip, std::string& text, std::string* error) {
    std::string top, below;
    bool found_top = false;
    int below_count = 0;
    auto extract_into = [&](const Entry& e, ZipFile& z, std::string& into) {
        into.clear();
        return z.extract(
            e,
            [&](const uint8_t* data, size_t len) {
                if (into.size() + len > kZipPackJsonMax) return false;
                into.append(reinterpret_cast<const char*>(data), len);
                return true;
            },
            error);
    };
    const bool walked = zip_each(zip, error, [&](const Entry& e, ZipFile& z) {
        if (e.name == "pack.json") {
            if (!extract_into(e, z, top)) return false;
            found_top = true;
            return false;  // found: stop the walk
        }
        const size_t slash = e.name.find('/');
        if (slash != std::string::npos && e.name.compare(slash, std::string::npos, "/pack.json") == 0) {
            ++below_count;
            return extract_into(e, z, below);
        }
        return true;
    });
    if (found_top) {
        text = std::move(top);
        return true;
    }
    if (!walked) return false;
    if (below_count == 1) {
        text = std::move(below);
        return true;
    }
    set_error(error, below_count == 0 ? tr_mark("no pack.json in it") : tr_mark("more than one pack.json in it"));
    return false;
}

}  // namespace vl
