// One running program's hold on a file it reads now and writes back later (a player card in play): an
// advisory lock on a lock file beside it, "<file>.lock", which the system lets go however the program ends.
// The file itself is replaced by a rename at every write, so a lock on it would not outlive the first one.
// The lock file names the holder's process while it is held, and stays when let go: removing it could let a
// second program lock a name the first one still holds.
#pragma once

#include <string>

namespace vl {

class FileHold {
public:
    enum class Take {
        held,     // this hold has the file (now or already)
        other,    // another hold has it (another program, or another hold of this one)
        failed,   // no lock file could be made: nothing guards the file
    };

    FileHold() = default;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    ~FileHold() { release(); }

    // Takes the hold of `path`: a link there is followed, so one file has one lock file whatever name it is
    // reached by, and the lock file's folder is made when missing. A hold of another file is let go first.
    // For `other`, `why` (when given) names the holder ("process 1234 holds PATH.lock"); for `failed` the
    // system's reason.
    Take take(const std::string& path, std::string* why = nullptr);
    // Lets the file go; nothing when none is held.
    void release();
    bool held() const { return fd_ >= 0; }
    // The path given to the take that holds (empty when none is held).
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace vl
