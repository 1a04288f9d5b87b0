// The player card as JSON text: a fixed, human-readable layout written key by key, and a reader that takes
// that text (or an older or hand-edited one) back, filling every missing or ill-typed value with its
// default and bounding every number.
#pragma once

#include <string>

#include "flow/card/card.h"

namespace vl {

// The card as JSON text, ending with a line feed.
std::string card_to_json(const FlowCard& card);
// Replaces `card` wholesale with the card read from `text`. On failure returns false, leaves `card` as it
// was and stores the reason in `error` ("<parser error> at byte N", or "not an object").
bool card_from_json(const std::string& text, FlowCard& card, std::string* error);

// The level of an older file's top-level class text ("C1" 10, "B3" 17, "N" 1 ...); 8 for anything else.
int card_class_level(const std::string& text);

}  // namespace vl
