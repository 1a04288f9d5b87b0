// What the story cut-ins and event scenes show, read from the game's own files: the tagged text of the
// scene files (".xmlt": fields and the blocks of a list), a scene's messages with their translations, the
// message database's texts, car display names, and the characters' face pictures with a texture cache
// shared by the whole run. Plain substring scans: no nesting, no attributes, the first match wins.
//
// Main thread only; the caches are not locked. Only the face preparation started by
// cutin_prefetch_faces runs on the worker pool.
#pragma once

#include <string>
#include <vector>

#include "gpu/texture.h"

namespace vl {

// The game file (through the game packs) read whole as raw bytes; empty when it cannot be opened.
std::string cutin_read_text(const std::string& path);

// The text between the first "<tag>" and the first "</tag>" after it; empty when either is missing.
std::string cutin_field(const std::string& text, const std::string& tag);
// cutin_field read as its leading decimal number (atoi / atof); 0 when absent.
int cutin_ival(const std::string& text, const std::string& tag);
float cutin_fval(const std::string& text, const std::string& tag);

// The "<SEED>" blocks (tag included, closing tag left out) of the list whose "<LIST_TYPE>" is `list`, in
// file order, up to that list's first "</DATA>".
std::vector<std::string> cutin_seeds(const std::string& text, const std::string& list);

// The translation key prefix of a scene's Message.xmlt: "scene:" + the two folders above the file + "/";
// empty when the path has fewer than three separators ("/" or "\").
std::string cutin_message_prefix(const std::string& path);
// The "<MES>" texts of a Message.xmlt in file order: for a Chinese UI each replaced by its translation
// (prefix + number) when there is one, and every "##PLAYER_CAR##" replaced by `car`. An unreadable file
// gives none.
std::vector<std::string> cutin_messages(const std::string& path, const std::string& car);

// The message database's text of an id in the UI language (the first record of an id counts; the
// translations are the database's "tt" table); empty for an unknown id.
std::string msgdb_message(const std::string& id);

// The car's display name from its car sheet ("CarNameFor2Dtest2"); a story rival's "CRC_<code>_
// <owner>" is looked up as "PLC_<code>". Empty when the file or the entry is missing.
std::string cutin_car_name(const std::string& name);
// The file cutin_car_name reads for a name ("specification/<name>_Specification.lua", rivals mapped).
std::string cutin_spec_name(const std::string& name);

// <game root>/data_jp/scene/tex/<name>.nut
std::string face_path(const std::string& name);
// The face picture, loaded once per run (outside the race arena, so it lives for the whole run); null when
// it cannot be read, which is then remembered: a missing face is looked for once.
const GpuTexture* cutin_face(const std::string& name);
// Starts preparing the faces not cached yet on the worker pool, for cutin_face to take later.
void cutin_prefetch_faces(const std::vector<std::string>& names);
// Whether the face cache holds the name (loaded or failed); for tests.
bool cutin_face_cached(const std::string& name);

}  // namespace vl
