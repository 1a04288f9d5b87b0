// Start-up of kova_rire: the command line and environment, the work folder (checked against the game
// folder, created, given a copy of the game's data/Kova), and the race configuration record read from a
// trace log and patched with this process's link buffers and the trail and phantom blobs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl::kova {

// Settings from the command line (pointers into the argument vector) and the environment.
extern const char* g_dll_arg;
extern const char* g_workdir_arg;
extern const char* g_config_arg;
extern const char* g_snapshot_path;
extern const char* g_trail_path;
extern const char* g_sampling_out;
extern const char* g_run_out;
extern const char* g_habit_out;
struct PhantomFiles {
    const char* run;
    const char* habit;
};
extern PhantomFiles g_phantom_file[4];
extern int32_t g_link;
extern const char* g_link_in;
extern const char* g_link_out;
extern const char* g_link_dump;
extern int32_t g_link_delay;
extern int32_t g_link_loss;
extern int32_t g_npeer;
extern uint32_t g_fill;

// The five link buffers of 65,536 bytes: 0 the race's own, 1..4 the peers'.
constexpr int kLinkBufBytes = 65536;
extern uint8_t* g_link_buf[5];

constexpr size_t kConfigBytes = 1128;  // SConfigPlay
constexpr size_t kTrailBytes = 322896;
constexpr size_t kPhantomPartBytes = 262144;
constexpr size_t kPathMax = 4095;

// Fills the settings from argv; false when the usage message is due.
bool parse_args(int argc, char** argv);
void print_usage(const char* argv0);
// KOVA_RIRE_FILL: strtol with base 0, low 8 bits.
void read_fill();

// The game folder of a resolved module path: the text before its last "/"; false when it has none.
bool game_dir_of(const std::string& dll, std::string& game_dir);
// Checks and creates the work folder; `resolved` is its real path. False with the fatal message.
bool prepare_workdir(const char* workdir, const std::string& game_dir, std::string& resolved, std::string& error);
// Copies <game>/data/Kova into <work>/data/Kova when that folder is not there yet. The copy is made under
// a temporary name and renamed when whole, so a failed copy is never taken for the folder.
bool ensure_data_kova(const std::string& game_dir, const std::string& work_dir, std::string& error);
// The payload of the first kind-1 record of a trace log (at least 1128 bytes, kept whole).
bool read_config(const std::string& path, std::vector<uint8_t>& record, std::string& error);
// Gives the record its link buffers, clears stale blob pointers and loads the trail and phantom blobs.
bool patch_config(uint8_t* record, std::string& error);

}  // namespace vl::kova
