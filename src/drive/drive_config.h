// The drive configuration writer: turns a race's --drive-* options into its configuration log, a trace log
// holding the stream header and one kind-1 record (SConfigPlay), built from a template log or the built-in
// record and patched through the car, story and stage look-ups.
#pragma once

#include <cstdint>
#include <string>

#include "drive/drive_options.h"

namespace vl {

inline constexpr const char* kBuiltinTemplate = ":builtin:";

// What the race session keeps of a written configuration.
struct DriveSetup {
    std::string car;          // the player car's folder when the car option names a player car, else empty
    int32_t car_type = 0;     // the player car's ECarType as written
    std::string description;  // one line for the console
};

// Writes the configuration log to `output_path`. Every refusal prints "drive: <text>" on standard error
// and answers false before anything is written (`setup` may then be partly filled); warnings are printed
// and the work goes on. The log replaces `output_path` whole, through a temporary file created exclusively.
bool write_drive_config(const std::string& template_path, const DriveOptions& options,
                        const std::string& output_path, DriveSetup& setup);

}  // namespace vl
