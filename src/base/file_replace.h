// Replacing a file whole or not at all: the bytes go to a temporary file created exclusively in the same
// folder, are synced to the disk, and the temporary file is renamed over the path. A reader, a crash or a
// full disk never sees half a file. A symbolic link at the path stays: the file it points to (through any
// chain of links) is the one replaced, with its temporary file beside it. The file keeps the permissions
// of the one it replaces; a new one gets the usual 0666 less the umask. A writer that makes its file's
// folder asks for it here, so that through a link it is the folder of the file the link points to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// Writes all the bytes to an open descriptor, going on after interruptions and short writes; false (errno
// set) when it cannot.
bool write_all(int fd, std::string_view bytes);

// The file that `path` names: a symbolic link is followed to its target (a relative target counts from the
// link's folder), link after link, to the first name that is no link (or is not there). False (errno
// ELOOP) for a chain that does not end.
bool link_target(const std::string& path, std::string& target);

// What replacing does about a folder that is not there: the file cannot be made, or the folder and every
// missing one above it are made (the path's own, and for a link the folder of the file it points to).
enum class MissingFolder { fails, made };

struct FileReplace {
    // Where it stopped: done, or the step that failed. After a failure the path is untouched and no
    // temporary file is left.
    enum Step { done, create, write, rename };
    Step step = done;
    int error = 0;     // errno of the failed step
    std::string temp;  // the temporary file's name (empty when none could be created)
    std::string file;  // the file replaced: the path, or the file a symbolic link there points to

    explicit operator bool() const { return step == done; }
};

// The same in pieces: open, write as often as needed, then commit (or abandon). A failed write is latched
// and makes the commit fail; destroying an uncommitted file abandons it.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { abandon(); }

    // Creates the temporary file beside `path` (beside the file a link there points to); false (see
    // `result`) when that is impossible.
    bool open(const std::string& path, MissingFolder folder = MissingFolder::fails);
    void write(const void* data, size_t size);
    bool ok() const { return fd_ >= 0 && result_.step == FileReplace::done; }
    // Syncs, closes and renames over the path; after a failure the path is untouched.
    FileReplace commit();
    // Drops the temporary file.
    void abandon();
    const FileReplace& result() const { return result_; }

private:
    int fd_ = -1;
    std::string path_;
    FileReplace result_;
};

FileReplace replace_file(const std::string& path, std::string_view bytes,
                         MissingFolder folder = MissingFolder::fails);
FileReplace replace_file(const std::string& path, const uint8_t* data, size_t size,
                         MissingFolder folder = MissingFolder::fails);

}  // namespace vl
