// A release's manifest, read once its signature has been checked: the version it is for and, per package,
// the size and SHA-512 digest the download must have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl {

struct ManifestEntry {
    int64_t size = -1;
    unsigned char sha512[64] = {};
};

// Exactly 2 * n hexadecimal digits into n bytes.
bool from_hex(const std::string& text, unsigned char* out, size_t n);
// The entry of package `name` in a manifest for version `tag`; empty on success, else why not.
std::string read_update_manifest(const std::string& text, const std::string& tag, const std::string& name,
                                 ManifestEntry& entry);

}  // namespace vl
