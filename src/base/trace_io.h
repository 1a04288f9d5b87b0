// Trace streams over file descriptors: a buffered writer and a reader for live streams (a pipe from the
// logic host program) and for files. Header-only and POSIX-only, like drive/trace.h, so that every
// producer and reader shares it.
//
// Bounds taken before anything is allocated for a record: a payload above 16 MiB fails a live stream and
// ends a file as damaged; a file record whose payload reaches past the end of the file is a truncation and
// ends the reading quietly; a frame number that no stream of this size could have reached (a live stream
// rises one frame at a time; a file holds at least 12 bytes per frame) is refused as damage.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/trace.h"

namespace vl {

// Buffered trace writer. Every write goes through the buffer; the first failure is latched, and nothing
// is written after it, so a file never holds records after a gap.
class TraceWriter {
public:
    static constexpr size_t kBufferBytes = 64 * 1024;

    TraceWriter() = default;
    TraceWriter(int fd, bool own) { attach(fd, own); }
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    // Flushes and closes an owned descriptor; errors are then lost: call close() to see them.
    ~TraceWriter() { close(); }

    void attach(int fd, bool own) {
        close();
        fd_ = fd;
        own_ = own;
        failed_ = false;
        error_ = 0;
        written_ = 0;
        if (!buf_) buf_.reset(new uint8_t[kBufferBytes]);
        used_ = 0;
    }
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // The 8-byte stream header.
    void header(uint32_t version = kTraceVersion) {
        uint8_t h[kTraceHeaderSize];
        trace_encode_header(h, version);
        put(h, sizeof h);
    }
    void record(uint16_t kind, uint16_t sub, uint32_t frame, const void* payload, uint32_t length) {
        uint8_t h[kRecordHeaderSize];
        RecordHeader{kind, sub, frame, length}.encode(h);
        put(h, sizeof h);
        if (length) put(payload, length);
    }
    // Raw bytes (a record copied whole from another log).
    void bytes(const void* data, size_t size) { put(data, size); }

    // Hands the buffered bytes to the descriptor. False once any write has failed.
    bool flush() {
        if (failed_ || fd_ < 0) return !failed_ && fd_ >= 0;
        if (used_ && !write_all(buf_.get(), used_)) return false;
        used_ = 0;
        return true;
    }
    // Flushes and closes an owned descriptor (a borrowed one stays open). False when any write or the
    // close failed; true for a writer that was never attached.
    bool close() {
        if (fd_ < 0) return !failed_;
        flush();
        if (own_ && ::close(fd_) != 0 && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        fd_ = -1;
        own_ = false;
        return !failed_;
    }
    bool ok() const { return !failed_; }
    int error() const { return error_; }          // errno of the first failure
    uint64_t written() const { return written_; }  // bytes accepted so far (buffered ones included)

private:
    void put(const void* data, size_t size) {
        if (failed_ || fd_ < 0) return;
        written_ += size;
        if (size <= kBufferBytes - used_) {
            std::memcpy(buf_.get() + used_, data, size);
            used_ += size;
            return;
        }
        if (!flush()) return;
        if (size < kBufferBytes) {
            std::memcpy(buf_.get(), data, size);
            used_ = size;
        } else {
            write_all(data, size);
        }
    }
    bool write_all(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (size) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                error_ = n < 0 ? errno : EIO;
                return false;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
    bool own_ = false;
    bool failed_ = false;
    int error_ = 0;
    uint64_t written_ = 0;
    std::unique_ptr<uint8_t[]> buf_;
    size_t used_ = 0;
};

// Trace reader over a descriptor. A live stream fails on the end of data or a read error anywhere; a file
// ends quietly at its end or at a record cut short, keeping every whole record before it.
class TraceReader {
public:
    enum class Mode { live, file };
    enum class Next { record, end, failed };    // end: clean end of a file (never for a live stream)
    enum class Frame { complete, ended, failed };  // ended: kind 4 arrived, the race is over

    static constexpr size_t kBufferBytes = 256 * 1024;  // large reads: a file costs few system calls

    TraceReader() = default;
    TraceReader(int fd, Mode mode) { attach(fd, mode, false); }
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;
    ~TraceReader() { close(); }

    // A file's size bounds its records when the descriptor is a regular file.
    void attach(int fd, Mode mode, bool own) {
        close();
        fd_ = fd;
        own_ = own;
        mode_ = mode;
        size_ = 0;
        sized_ = false;
        struct stat st;
        if (mode == Mode::file && fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<uint64_t>(st.st_size);
            sized_ = true;
        }
        frame_limit_ = size_ / kRecordHeaderSize;
        if (!buf_) buf_.reset(new uint8_t[kBufferBytes]);
        pos_ = end_ = 0;
        offset_ = 0;
        max_frame_ = 0;
        damaged_ = false;
        error_ = 0;
        version_ = 0;
        has_deadline_ = timed_out_ = left_ = false;
    }
    // Opens a regular file for reading (mode file); false when it cannot be opened (open_read: a FIFO or a
    // folder is refused without waiting), with the reason in `why` when not null.
    bool open_file(const std::string& path, std::string* why = nullptr) {
        const int fd = open_read(path, why);
        if (fd < 0) {
            close();
            error_ = errno;
            return false;
        }
        attach(fd, Mode::file, true);
        return true;
    }
    void close() {
        if (fd_ >= 0 && own_) ::close(fd_);
        fd_ = -1;
        own_ = false;
    }

    // Reads the 8-byte stream header; false when it cannot be read whole or does not begin with "KOVA".
    bool read_header() {
        if (!fill(kTraceHeaderSize)) return false;
        const uint8_t* h = take(kTraceHeaderSize);
        std::memcpy(&version_, h + 4, 4);
        return trace_is_header(h, kTraceHeaderSize);
    }
    uint32_t version() const { return version_; }

    // The next record header; its payload must then be taken with payload() or skip_payload().
    Next next_header(RecordHeader& h) {
        if (!fill(kRecordHeaderSize)) return at_end();
        h = RecordHeader::decode(take(kRecordHeaderSize));
        if (h.length > kTraceMaxPayload) return damage();
        if (sized_ && (offset_ > size_ || h.length > size_ - offset_)) return stop_quietly();
        if (!frame_plausible(h.frame)) return damage();
        if (h.frame > max_frame_) max_frame_ = h.frame;
        pending_ = h.length;
        return Next::record;
    }
    // The pending payload; valid until the next call. Null (and the reading ended) when it is cut short.
    const uint8_t* payload() {
        const uint32_t n = pending_;
        pending_ = 0;
        if (n == 0) return buf_.get();
        if (n <= kBufferBytes) return fill(n) ? take(n) : nullptr;
        // Larger than the buffer: gather into a vector that grows to the largest payload seen.
        if (big_.size() < n) big_.resize(n);
        const size_t have = end_ - pos_;
        std::memcpy(big_.data(), buf_.get() + pos_, have);
        pos_ = end_ = 0;
        offset_ += have;
        if (!read_into(big_.data() + have, n - have)) return nullptr;
        offset_ += n - have;
        return big_.data();
    }
    bool skip_payload() {
        uint32_t n = pending_;
        pending_ = 0;
        while (n) {
            const size_t part = n < kBufferBytes ? n : kBufferBytes;
            if (!fill(part)) return false;
            take(part);
            n -= static_cast<uint32_t>(part);
        }
        return true;
    }
    // Header and payload together.
    Next next(RecordView& r) {
        const Next s = next_header(r.header);
        if (s != Next::record) return s;
        r.payload = payload();
        if (!r.payload) return at_end();
        return Next::record;
    }

    // Live streams: hands every record of one frame to the sink, up to and including kind 23. Kind 4 ends
    // the race and is not handed on.
    Frame read_frame(const RecordSink& sink) {
        for (;;) {
            RecordView r;
            if (next(r) != Next::record) return Frame::failed;
            if (r.header.kind == kTraceEnd) return Frame::ended;
            sink(r.header.kind, r.header.sub, r.header.frame, r.payload, r.header.length);
            if (r.header.kind == kTraceFrameEnd) return Frame::complete;
        }
    }

    // A live stream whose writer may stop answering: from here on a read that has to wait for data fails
    // once the point in time has passed (timed_out() then says so). Without one a read waits as long as it
    // takes.
    void set_deadline(std::chrono::steady_clock::time_point at) {
        deadline_ = at;
        has_deadline_ = true;
        timed_out_ = left_ = false;
    }
    void clear_deadline() { has_deadline_ = false; }
    bool timed_out() const { return timed_out_; }
    // While a read with a deadline waits, `turn` is called after every kWaitSlice that brought nothing, so
    // that the thread that waits (a frame loop) goes on with its pictures and events; a turn that answers
    // false leaves the wait: the read fails and left() says so.
    static constexpr std::chrono::milliseconds kWaitSlice{16};
    void set_wait_turn(std::function<bool()> turn) { turn_ = std::move(turn); }
    bool left() const { return left_; }

    // Whether reading stopped at a record that could not be right (over-long payload, impossible frame),
    // as against a plain end or truncation.
    bool damaged() const { return damaged_; }
    int error() const { return error_; }        // errno of a failed read or open, else 0
    uint64_t offset() const { return offset_; }  // bytes consumed so far

private:
    // A live stream rises one frame at a time; a file cannot reach a frame beyond one record per frame.
    bool frame_plausible(uint32_t frame) const {
        if (sized_) return frame <= frame_limit_;
        return frame <= static_cast<uint64_t>(max_frame_) + 1;
    }
    Next at_end() { return mode_ == Mode::live ? Next::failed : Next::end; }
    Next stop_quietly() {
        pending_ = 0;
        return at_end();
    }
    Next damage() {
        damaged_ = true;
        pending_ = 0;
        return Next::failed;
    }
    // True once the descriptor has data (or an error for read to report); false when the deadline passed
    // first or a turn left the wait.
    bool await_data() {
        if (!has_deadline_) return true;
        pollfd p{fd_, POLLIN, 0};
        for (;;) {
            const auto remaining =
                std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
            const long long slice = turn_ ? std::min<long long>(remaining.count(), kWaitSlice.count()) : remaining.count();
            const int ms = static_cast<int>(std::clamp<long long>(slice, 0, INT_MAX));
            const int r = ::poll(&p, 1, ms);
            if (r > 0 || (r < 0 && errno != EINTR)) return true;
            if (r == 0 && ms == 0) {
                timed_out_ = true;
                error_ = ETIMEDOUT;
                return false;
            }
            if (r == 0 && turn_ && !turn_()) {
                left_ = true;
                error_ = ECANCELED;
                return false;
            }
        }
    }
    // Makes at least `need` (<= kBufferBytes) bytes available; false at the end of data or an error.
    bool fill(size_t need) {
        if (end_ - pos_ >= need) return true;
        if (fd_ < 0) return false;
        // Keep each read as large as the buffer allows: move the partial record to the front first.
        if (pos_ > 0) {
            std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        while (end_ - pos_ < need) {
            if (!await_data()) return false;
            const ssize_t n = ::read(fd_, buf_.get() + end_, kBufferBytes - end_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) error_ = errno;
                return false;
            }
            end_ += static_cast<size_t>(n);
        }
        return true;
    }
    const uint8_t* take(size_t n) {
        const uint8_t* p = buf_.get() + pos_;
        pos_ += n;
        offset_ += n;
        return p;
    }
    bool read_into(uint8_t* p, size_t n) {
        while (n) {
            if (!await_data()) return false;
            const ssize_t got = ::read(fd_, p, n);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got < 0) error_ = errno;
                return false;
            }
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }

    int fd_ = -1;
    bool own_ = false;
    Mode mode_ = Mode::live;
    uint64_t size_ = 0;
    bool sized_ = false;  // a regular file read in file mode: its size bounds its records
    uint64_t frame_limit_ = 0;
    std::unique_ptr<uint8_t[]> buf_;
    size_t pos_ = 0, end_ = 0;
    uint64_t offset_ = 0;
    uint32_t pending_ = 0;
    uint32_t max_frame_ = 0;
    std::vector<uint8_t> big_;
    bool damaged_ = false;
    int error_ = 0;
    uint32_t version_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    bool has_deadline_ = false;
    bool timed_out_ = false;
    std::function<bool()> turn_;
    bool left_ = false;
};

}  // namespace vl
