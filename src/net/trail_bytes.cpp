/*
 * Inflates gzip input chunk by chunk into a string and passes other input through. trail_refusal
 * does no unpacking itself, so it needs the result of unpack_trail.
 */
#include "net/trail_bytes.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "sim/files/trail_check.h"

namespace vl::net {

std::string unpack_trail(const std::string& bytes) {
    if (bytes.size() < 2 || uint8_t(bytes[0]) != 0x1F || uint8_t(bytes[1]) != 0x8B) return bytes;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    // Adding 16 makes zlib expect a gzip wrapper instead of its own.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return {};
    std::string out;
    char chunk[64 * 1024];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        result = inflate(&zs, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        out.append(chunk, sizeof chunk - zs.avail_out);
        // Checked after each chunk, so the output overshoots the limit by at most 64 KiB.
        if (out.size() > kTrailLimit) break;
        if (result == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) break;  // truncated
    }
    inflateEnd(&zs);
    // Both tests are needed: the chunk that ends the stream may also be the one that passes the
    // limit.
    if (result != Z_STREAM_END || out.size() > kTrailLimit) return {};
    return out;
}

const char* trail_refusal(const std::string& bytes, const std::string& ramp) {
    return sim::trail_file_fault(bytes, ramp);
}

}  // namespace vl::net
