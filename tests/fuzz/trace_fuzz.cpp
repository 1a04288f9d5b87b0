// libFuzzer target: trace streams (the stream header and the records), read as a file and as a live
// stream by the buffered reader, and stepped through in memory. The file reader must give exactly the
// records that the in-memory stepping gives, up to where it stops at damage.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/trace_io.h"
#include "fuzz/fuzz_files.h"

namespace {

// The input as a regular file in memory, rewound; -1 when it cannot be made.
int memory_file(const uint8_t* data, size_t size) {
    const int fd = memfd_create("trace", MFD_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<vl::RecordHeader> stepped;
    if (vl::trace_is_header(data, size) && size >= vl::kTraceHeaderSize) {
        size_t pos = vl::kTraceHeaderSize;
        vl::RecordView r;
        while (vl::trace_next(data, size, pos, r)) stepped.push_back(r.header);
    }

    const int fd = memory_file(data, size);
    if (fd < 0) vl::test::fuzz_broken("trace", "no memory file");
    // The readers live across inputs, as a reader's buffers do across records: a live stream's payload
    // buffer grows once to the largest length claimed (up to the 16 MiB bound) instead of for every input.
    static vl::TraceReader reader, live;
    {
        reader.attach(fd, vl::TraceReader::Mode::file, false);
        if (reader.read_header()) {
            size_t n = 0;
            vl::RecordView r;
            while (reader.next(r) == vl::TraceReader::Next::record) {
                if (!r.payload) vl::test::fuzz_broken("trace", "a record without its payload");
                if (n >= stepped.size()) vl::test::fuzz_broken("trace", "a record the bytes do not hold");
                const vl::RecordHeader& h = stepped[n++];
                if (h.kind != r.header.kind || h.sub != r.header.sub || h.frame != r.header.frame ||
                    h.length != r.header.length)
                    vl::test::fuzz_broken("trace", "the file reader and the stepping disagree");
            }
            if (reader.offset() > size) vl::test::fuzz_broken("trace", "read past the end");
            if (n < stepped.size() && !reader.damaged()) vl::test::fuzz_broken("trace", "stopped early without damage");
        }
    }
    ::lseek(fd, 0, SEEK_SET);
    {
        live.attach(fd, vl::TraceReader::Mode::live, false);
        if (live.read_header()) {
            uint64_t payload_bytes = 0;
            const auto sink = [&](uint16_t, uint16_t, uint32_t, const uint8_t* payload, uint32_t length) {
                if (!payload) vl::test::fuzz_broken("trace", "a live record without its payload");
                payload_bytes += length;
            };
            while (live.read_frame(sink) == vl::TraceReader::Frame::complete) {
            }
            if (payload_bytes > size || live.offset() > size) vl::test::fuzz_broken("trace", "live reading past the end");
        }
    }
    ::close(fd);
    return 0;
}
