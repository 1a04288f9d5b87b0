// Output files that are either written whole or not at all (the program's shared replacing writer: a
// temporary file created exclusively beside the target, synced, then renamed over it). A failure leaves the
// previous file at the target untouched and no temporary file behind.
#pragma once

#include <cstddef>
#include <string>

#include "base/file_replace.h"

namespace vl::kova {

using OutFile = vl::ReplacingFile;

// Writes a whole file through OutFile.
bool write_whole_file(const std::string& path, const void* data, size_t size);

}  // namespace vl::kova
