// Readers of the tagged text of the game's event-scene files (".xmlt"): the blocks of one list and the
// text of one field. Plain substring scans: no nesting, no attributes, the first match wins.
#pragma once

#include <string>
#include <vector>

namespace vl {

// The text between the first "<tag>" and the first "</tag>" after it; empty when either is missing.
std::string cutin_field(const std::string& text, const std::string& tag);

// The "<SEED>" blocks (tag included, closing tag left out) of the list whose "<LIST_TYPE>" is `list`, in
// file order, up to that list's first "</DATA>".
std::vector<std::string> cutin_seeds(const std::string& text, const std::string& list);

}  // namespace vl
