// Copying a folder tree whole or not at all, for the race logic's own data folder that a race works in. The
// copy is made under a temporary name beside its place and renamed into place only once it is whole, so a
// failed copy is never taken for a finished one by a later run.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vl {

// Copies the tree at `source` into `destination` (created when missing). Links to folders (which could loop)
// and pipes, devices and sockets (which could block the copy for ever) are not copied: each gets a line
// "<log_prefix>not copying PATH (no regular file)". A link to a regular file is copied as that file; a
// dangling link fails the copy. False with the errno of the first failure in *error (when given).
bool copy_tree(const std::string& source, const std::string& destination, const char* log_prefix, int* error);

// Removes a tree; links are removed, never followed.
void remove_tree(const std::string& path);

// Copies the tree at `source` to `destination`, which must not exist yet, through a temporary folder beside
// it: on failure nothing is left under either name. A destination that another process finished meanwhile
// counts as done. The new folder gets a plain folder's mode. False with the errno in *error (when given).
bool copy_tree_whole(const std::string& source, const std::string& destination, const char* log_prefix,
                     int* error);

// Why `copy` is not what copy_tree makes of `source` now ("a.txt: 0 bytes, 5 in the game folder"), or empty
// when it is: every folder there a folder here, every file copied a regular file of the same size (a link is
// neither). The files named in `own` (paths from the top) are the copy's user's to write and are not looked
// at, nor is what the copy holds besides. A source entry that cannot be examined is passed over.
std::string tree_copy_fault(const std::string& source, const std::string& copy, std::span<const std::string_view> own);

// Makes `destination` a whole copy of `source` (tree_copy_fault finds nothing): one that is stays as it is;
// anything else there (a copy cut short, emptied or stale, a file, a link) is replaced, in one step, by a copy
// made beside it, and then removed. Copies left beside it by processes that are gone are removed too.
enum class TreeCopy { kept, copied, failed };
TreeCopy refresh_tree_copy(const std::string& source, const std::string& destination, const char* log_prefix,
                           std::span<const std::string_view> own, int* error);

}  // namespace vl
