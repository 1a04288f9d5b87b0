/*
 * Passes a buffer to the shared replacing writer and reduces its result to bool.
 */
#include "outfile.h"

namespace vl::kova {

bool write_whole_file(const std::string& path, const void* data, size_t size) {
    return static_cast<bool>(vl::replace_file(path, static_cast<const uint8_t*>(data), size));
}

}  // namespace vl::kova
