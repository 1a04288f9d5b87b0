// The snapshot file ("KOSN", version 1) written after frame 0 with --snapshot: the module's writable data
// section and every heap block the module holds, followed by the five link buffers, so that the native
// race logic can continue the race from the state the module's own Init produced.
#pragma once

#include <cstdint>
#include <string>

#include "loader.h"

namespace vl::kova {

// The writable data section of the one module build.
constexpr uint32_t kDataRva = 0x28B000;
constexpr uint32_t kDataBytes = 0x14000;

// Appends the five link buffers to the block list and writes the file (through an exclusive temporary
// file that replaces `path` only when whole). False with the fatal message in `error`; on success the
// log line is printed.
bool write_snapshot(const char* path, const Module& module, std::string& error);

}  // namespace vl::kova
