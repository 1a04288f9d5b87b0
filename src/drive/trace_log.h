// Trace log files: walking their records, the race configuration and the inputs they hold, and writing a
// configuration log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_replace.h"
#include "base/trace.h"

namespace vl {

// Calls the sink for every whole record of a trace log file, in order. False (with `error` set when given)
// when the file cannot be opened or does not begin with "KOVA"; a record cut short by the end of the file
// ends the walk quietly, as does a record that cannot be right (see drive/trace_io.h).
bool trace_file_records(const std::string& path, const RecordSink& sink, std::string* error = nullptr);

// An input that comes from a file or a switch, each value taken as the nearest the live controls can give:
// accelerator and brake 0..1, steering -1..1 (a value that is no number: released, 0), the gear lever -1..6.
// Values in range are kept bit for bit.
CGameInput bounded_input(CGameInput in);

// The inputs of a trace log, as a replay gives them to the logic again: the first 24 bytes of every
// kind-2 record of at least 24 bytes that comes after the first kind-1 record and whose frame is above
// that of the last input taken (so frame 0 and repeated frames are passed over), bounded. Empty for a file
// that cannot be read or is no trace log.
std::vector<CGameInput> kova_log_inputs(const std::string& path);

// The race configuration a race starts from: the whole payload of the log's first kind-1 record. False
// when there is no kind-1 record or the first one holds fewer than 1128 bytes.
bool kova_log_config(const std::string& path, std::vector<uint8_t>& out);

// Writes a configuration log (the stream header and one kind-1 record, frame 0) to `path`: the bytes go
// to a temporary file created exclusively in the same folder, which then replaces `path`. False with
// `error` set when anything failed; `path` is then untouched and no temporary file is left. With
// MissingFolder::made the folder it goes to is made (through a link: the folder the link points into).
bool write_config_log(const std::string& path, const uint8_t* config, uint32_t length,
                      std::string* error = nullptr, MissingFolder folder = MissingFolder::fails);

}  // namespace vl
