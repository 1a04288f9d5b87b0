// Replacing a file whole or not at all: the bytes go to a temporary file created exclusively in the same
// folder, are synced to the disk, the temporary file is renamed over the path and the folder is synced, so
// that the new name is on the disk too before the replacement counts as done. A reader, a crash, a full disk
// or a power cut never sees half a file. Temporary files that a writer which is gone left beside the path
// are removed when the path is next replaced. A symbolic link at the path stays: the file it points to (through any
// chain of links) is the one replaced, with its temporary file beside it. The file keeps the permissions
// of the one it replaces; a new one gets the usual 0666 less the umask. A writer that makes its file's
// folder asks for it here, so that through a link it is the folder of the file the link points to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // Where it stopped: done, or the step that failed. After a failure no temporary file is left, and up to
    // the rename the path is untouched. `sync`: the file is in place, but its folder could not be synced,
    // so a power cut may still bring the old file back; it does not count as saved. `not_file`: what the
    // path names is a device, which is never replaced.
    enum Step { done, create, write, rename, sync, not_file };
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

    // Creates the temporary file beside `path` (beside the file a link there points to), once the strays of
    // earlier writers are gone from there; false (see `result`) when that is impossible.
    bool open(const std::string& path, MissingFolder folder = MissingFolder::fails);
    void write(const void* data, size_t size);
    bool ok() const { return fd_ >= 0 && result_.step == FileReplace::done; }
    // Syncs, closes and renames over the path, then syncs its folder; a failure before the rename leaves the
    // path untouched.
    FileReplace commit();
    // Drops the temporary file.
    void abandon();
    const FileReplace& result() const { return result_; }

private:
    int fd_ = -1;
    std::string path_;
    FileReplace result_;
};

// The failure as one text for a log line ("cannot write TEMP: No space left on device"); empty when done.
std::string replace_failure(const FileReplace& r);

// Syncs an open file's bytes to the disk (`file` names it for the test hook); 0, or the errno.
int sync_file(int fd, const std::string& file);
// Syncs the folder that holds `file`, so that the names made, renamed or removed in it are on the disk; 0, or
// the errno. A file system that cannot sync folders counts as synced.
int sync_folder_of(const std::string& file);

// Whether `name` (a file name without folder) is a temporary file of a replacement that another process,
// gone now, made beside the file `of` ("card.json.tmp.PID.N.T" for "card.json").
bool stray_temp_name(std::string_view name, std::string_view of);

// The system calls of a replacement, in their order, as a test hook sees them.
enum class ReplaceCall { create, write, sync_file, rename, sync_folder };
// For tests: a hook called with each call and the file replaced before the call is made; a non-zero errno
// from it makes the call fail with that error. An empty hook removes it. Without a hook, VL_FILE_FAIL
// ("CALL:NAME" items joined by ",", CALL one of create, write, sync_file, rename, sync_folder) makes that
// call fail with EIO for every file of that name.
void set_replace_hook(std::function<int(ReplaceCall, const std::string& file)> hook);

FileReplace replace_file(const std::string& path, std::string_view bytes,
                         MissingFolder folder = MissingFolder::fails);
FileReplace replace_file(const std::string& path, const uint8_t* data, size_t size,
                         MissingFolder folder = MissingFolder::fails);

}  // namespace vl
