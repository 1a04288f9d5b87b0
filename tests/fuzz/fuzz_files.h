// For the fuzz targets whose readers take a path: a scratch folder of this process (in memory under
// /dev/shm when it is there), removed when the process ends normally.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vl::test {

class FuzzScratch {
public:
    FuzzScratch() {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vl-fuzz-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~FuzzScratch() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline const FuzzScratch& fuzz_scratch() {
    static const FuzzScratch scratch;
    if (scratch.path().empty()) {
        std::fprintf(stderr, "fuzz: no scratch folder\n");
        std::abort();
    }
    return scratch;
}

// Writes the bytes to the file (replacing it); aborts when that fails, since a missing input proves nothing.
inline void fuzz_write(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

// Reports a broken invariant as a crash, so that libFuzzer keeps the input.
[[noreturn]] inline void fuzz_broken(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    std::abort();
}

}  // namespace vl::test
