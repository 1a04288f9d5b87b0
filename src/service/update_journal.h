// The update journal: pending.json in the updater's folder, which remembers which version replaced which,
// where the installation lives and where the replaced copy went, and counts the new version's starts.
// Also the file helpers the self-update and the journal share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

struct Moved {
    std::string target;  // the path that holds the new copy (the install root); empty in a roll-back journal
    std::string aside;   // where the replaced (or, after a roll-back, the rejected) copy went
};

struct Journal {
    std::string from;  // the version replaced
    std::string to;    // the version installed
    std::string root;  // the install root
    int32_t starts = 0;
    bool ok = false;   // confirmed: only the removal of leftovers remains
    std::vector<Moved> files;
};

// <user folder>/update and its pending.json.
std::string update_work_dir();
std::string journal_file();
// True when a journal with a version to roll forward to is on disk.
bool load_journal(Journal& journal);
// Writes the journal through a .tmp file and a rename; false when it could not be written.
bool save_journal(const Journal& journal);
// The journal's text as written.
std::string journal_text(const Journal& journal);
// Removes the replaced copies and the release's work folder; the journal goes when nothing resists, else
// it is saved confirmed with what is left.
void cleanup(Journal& journal);
// Puts the replaced copy back and the rejected one away; the first error, empty on success. The journal
// file goes; a journal for copies that could only be moved aside takes its place.
std::string roll_back(const Journal& journal);
// The first free one of base + suffix, base + suffix + "1" ... "19" (something there is removed first);
// empty when none is free.
std::string free_name(const std::string& base, const std::string& suffix);
// A name of one path component made of letters, digits, ".", "_", "+" and "-" (and not "." or "..").
bool plain_name(const std::string& name);

}  // namespace vl
