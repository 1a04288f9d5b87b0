#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vl::kova {

bool OutFile::open(const std::string& path, unsigned mode) {
    abandon();
    path_ = path;
    temp_ = path + ".XXXXXX";
    const int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) {
        temp_.clear();
        return false;
    }
    // mkstemp makes the file private; give it what a plain open would (the program is single-threaded, so
    // reading the umask this way is safe).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(mode) & ~mask);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    failed_ = false;
    return true;
}

void OutFile::write(const void* data, size_t size) {
    if (!file_ || failed_ || size == 0) return;
    if (std::fwrite(data, 1, size, file_) != size) failed_ = true;
}

bool OutFile::commit() {
    if (!file_) return false;
    bool good = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    if (std::fclose(file_) != 0) good = false;
    file_ = nullptr;
    if (good && std::rename(temp_.c_str(), path_.c_str()) != 0) good = false;
    if (!good) ::unlink(temp_.c_str());
    temp_.clear();
    return good;
}

void OutFile::abandon() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool write_whole_file(const std::string& path, const void* data, size_t size) {
    OutFile f;
    if (!f.open(path)) return false;
    f.write(data, size);
    return f.commit();
}

}  // namespace vl::kova
