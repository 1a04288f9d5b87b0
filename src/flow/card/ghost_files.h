// Where a card's recorded runs ("ghosts") live beside the card file, how their stored names turn back into
// paths, and the preparation of a ghost battle: a fresh output path for the race's sampling file, the
// removal of the logic module's stale run, and the car's own run handed over as phantom set 0.
#pragma once

#include <string>

#include "flow/card/menu_session.h"

namespace vl {

// The magic word of a run file's header.
constexpr uint32_t kRunFileMagic = 0x180220;

// The story episode's index 0..99: (n - 1) mod 100.
int story_episode_index(const FlowContext& ctx);
// <card folder>/<card stem>.ghosts with a card file, else <work folder>/ghosts; absolute and normalised.
std::string ghost_dir(const FlowContext& ctx);
// The stored name of the sampling file of car `a` on ramp `b`: relative to the card folder with a card
// file, else absolute. A "/" or "\" in either is written as "_" so that the name stays in the folder.
std::string ghost_file_name(const FlowContext& ctx, const std::string& a, const std::string& b);
// The ghost folder as a download's destination: the first time in a run, the trails an earlier run
// downloaded there are removed first (remove_downloaded_trails).
std::string ghost_download_dir(const FlowContext& ctx);
// Writes a trail from the server as the file `name` of the ghost folder (made when missing); the file's
// path, empty when it could not be written whole.
std::string store_ghost_trail(const FlowContext& ctx, const std::string& name, const std::string& bytes);
// The path of a stored run: a relative name is taken from the card file's folder (with a card file).
std::string ghost_path(const FlowContext& ctx, const FlowGhostRun& run);
// ghost_path of a name; empty for an empty name.
std::string ghost_file_path(const FlowContext& ctx, const std::string& name);
// The stored name of a new ghost's sampling file of car `a` on ramp `b`, so that the new files never take the
// names of the ones the card file names until the card is written: ghost_file_name's, or when that name, or
// its ".run" or ".habit" beside it, is taken (a file there, a ghost of the card), the first free of
// "<stem>-2.sampling", "-3" ... Files of such a name that neither the card nor its file names, nor wait for
// the card's write (a run that ended before it wrote its card left them), are removed and the name taken, when
// no other program plays the card. Empty when no name is free.
std::string new_ghost_file_name(const FlowContext& ctx, const std::string& a, const std::string& b);
// The card has been written: the files of the ghosts it replaced go, but any the card still names.
void drop_replaced_ghost_files(FlowContext& ctx);
// The race's temporary run (or habit) file beside sampling_out; empty without sampling_out.
std::string ghost_temp_file(const FlowContext& ctx, bool habit);
// Before a ghost battle: removes the race files an earlier run left in the ghost folder, sets sampling_out,
// removes the logic module's stale run; against a single ghost, drops its trail when the race cannot take it
// (the rival is then the race logic's own target); in a race against two or more ghosts gives the car's own
// run (recorded with its present tune) as own_run / own_habit.
void ghost_race_prepare(FlowContext& ctx);
// Removes the trails downloaded from the server into the ghost folder ("net_*.sampling"), never a file the
// card names: at the end of the play that downloaded them, and before the first download of a run into the
// folder (what an earlier run left).
void remove_downloaded_trails(const FlowContext& ctx);
// Removes the race's run and habit files, and sampling_out unless the race's run was kept (moved away).
void remove_race_files(const FlowContext& ctx, bool kept);
// A race left without a result (back to the title, a challenger, the program's end): its files go as a
// retired race's do, and sampling_out is emptied so that no later race writes there.
void drop_race_files(FlowContext& ctx);

}  // namespace vl
