// Output files that are either written whole or not at all: the bytes go to a temporary file created
// exclusively beside the target (so no existing file or link at a guessable name is written through), and
// the temporary file replaces the target only once every write and the close have succeeded. A failure
// leaves the previous file at the target untouched and no temporary file behind.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace vl::kova {

class OutFile {
public:
    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile() { abandon(); }

    // Creates the temporary file beside `path`; false when that is impossible (no such folder, no right).
    // `mode` is the permission the finished file gets (before the umask), as a plain open would give it.
    bool open(const std::string& path, unsigned mode = 0666);
    // Writes bytes; a failure is latched and makes commit() fail.
    void write(const void* data, size_t size);
    bool ok() const { return file_ && !failed_; }
    // Flushes, closes and renames over the target. False (and nothing replaced) when anything failed.
    bool commit();
    // Drops the temporary file.
    void abandon();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temp_;
    bool failed_ = false;
};

// Writes a whole file through OutFile.
bool write_whole_file(const std::string& path, const void* data, size_t size);

}  // namespace vl::kova
