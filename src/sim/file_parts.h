// Where the race files put their operations into the frame's call table: the player-car sampling and the
// trail file it leaves, the habit observation, the story carry-over text and the player's generated phantom run.
#pragma once

namespace vl::sim {

struct SeqParts;

void install_file_parts(SeqParts& parts);

}  // namespace vl::sim
