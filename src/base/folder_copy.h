// Copying a folder tree whole or not at all, for the race logic's own data folder that a race works in. The
// copy is made under a temporary name beside its place and renamed into place only once it is whole, so a
// failed copy is never taken for a finished one by a later run.
#pragma once

#include <string>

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

}  // namespace vl
