// Reading zip files of game packs: the central directory (zip64 included), stored and deflated entries
// streamed in 1 MiB chunks with their size and CRC-32 checked. Entry names that would leave the target
// folder are refused. Failures are reported through the optional error text; nothing is printed.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// unzip_to refuses archives whose entries declare more content than this in all.
constexpr uint64_t kUnzipMaxTotal = uint64_t{8} << 30;
// zip_pack_json refuses a manifest larger than this.
constexpr uint64_t kZipPackJsonMax = 16777216;

// Extracts every entry into the folder (made with its parents). An entry is never written beyond its
// declared size. Files written before a failure stay; the caller removes the folder.
bool unzip_to(const std::string& zip, const std::string& folder, std::string* error = nullptr);

// The text of the pack's pack.json: at the top of the zip, else the only one one folder down.
bool zip_pack_json(const std::string& zip, std::string& text, std::string* error = nullptr);

}  // namespace vl
