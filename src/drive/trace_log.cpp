/*
 * Reads trace logs through TraceReader and writes logs that hold a single configuration record.
 * The readers share open_log, which refuses a file without the right header. kova_log_inputs and
 * kova_log_config look at each record's header first, then take or skip its payload, and must do
 * one of the two before asking for the next header.
 */
#include "drive/trace_log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/file_replace.h"
#include "base/trace_io.h"

namespace vl {

namespace {

// Opens a trace log and checks its magic.
bool open_log(TraceReader& in, const std::string& path, std::string* error) {
    std::string why;
    if (!in.open_file(path, &why)) {
        // `error` may be null, so it is tested before each message.
        if (error) *error = "cannot open " + path + " (" + why + ")";
        return false;
    }
    if (!in.read_header()) {
        if (error) *error = path + " is not a kova_trace log";
        return false;
    }
    return true;
}

// The nearest value of [lo, hi]; a value that is no number is 0.
float nearest(float v, float lo, float hi) { return std::isnan(v) ? 0.0f : std::clamp(v, lo, hi); }

}  // namespace

CGameInput bounded_input(CGameInput in) {
    // An accelerator of 1.7 becomes 1, and infinities go to the nearer bound.
    in.accel = nearest(in.accel, 0.0f, 1.0f);
    in.brake = nearest(in.brake, 0.0f, 1.0f);
    in.steer = nearest(in.steer, -1.0f, 1.0f);
    in.gear = std::clamp(in.gear, -1, 6);  // shifting up stops at 6
    return in;
}

bool trace_file_records(const std::string& path, const RecordSink& sink, std::string* error) {
    TraceReader in;
    if (!open_log(in, path, error)) return false;
    RecordView r;
    while (in.next(r) == TraceReader::Next::record)
        sink(r.header.kind, r.header.sub, r.header.frame, r.payload, r.header.length);
    return true;
}

std::vector<CGameInput> kova_log_inputs(const std::string& path) {
    std::vector<CGameInput> inputs;
    TraceReader in;
    if (!open_log(in, path, nullptr)) return inputs;
    bool configured = false;
    // Starting at 0 with a strict comparison drops frame 0: frames 0, 1, 2, 2, 1, 3 give the
    // inputs of 1, 2 and 3. Frame numbers are not returned, so a gap in them closes up in the
    // list.
    uint32_t last = 0;
    RecordHeader h;
    while (in.next_header(h) == TraceReader::Next::record) {
        const bool take = h.kind == kTraceInput && configured && h.length >= kGameInputBytes && h.frame > last;
        if (h.kind == kTraceInit) configured = true;
        if (!take) {
            if (!in.skip_payload()) break;
            continue;
        }
        const uint8_t* p = in.payload();
        // A payload that cannot be read ends the walk, but the inputs gathered so far are still
        // returned.
        if (!p) break;
        // A damaged save may hold any bytes: the logic takes an input only as the controls could give it.
        inputs.push_back(bounded_input(CGameInput::from_bytes(p)));
        last = h.frame;
    }
    return inputs;
}

bool kova_log_config(const std::string& path, std::vector<uint8_t>& out) {
    // Cleared before anything can fail, so a false return leaves `out` empty.
    out.clear();
    TraceReader in;
    if (!open_log(in, path, nullptr)) return false;
    RecordHeader h;
    while (in.next_header(h) == TraceReader::Next::record) {
        if (h.kind != kTraceInit) {
            if (!in.skip_payload()) return false;
            continue;
        }
        // A first record that is too short settles the matter; later ones are not tried. A longer
        // one is kept whole.
        if (h.length < kConfigPlayBytes) return false;
        const uint8_t* p = in.payload();
        if (!p) return false;
        out.assign(p, p + h.length);
        return true;
    }
    return false;
}

bool write_config_log(const std::string& path, const uint8_t* config, uint32_t length, std::string* error,
                      MissingFolder folder) {
    // The buffer starts at header size because the header is encoded in place; the record is then
    // appended behind it, so replace_file gets the complete log at once.
    std::vector<uint8_t> bytes(kTraceHeaderSize);
    trace_encode_header(bytes.data());
    trace_append(bytes, kTraceInit, 0, 0, config, length);
    const FileReplace r = replace_file(path, bytes.data(), bytes.size(), folder);
    // `r` converts to true on success. Without an `error` to fill, the result is all there is to
    // report.
    if (r || !error) return static_cast<bool>(r);
    if (r.step == FileReplace::sync || r.step == FileReplace::not_file)
        *error = replace_failure(r);  // in place but not yet known to be on the disk, or never replaced
    else
        *error = (r.step == FileReplace::create ? "cannot create a file beside " : "cannot write ") + path + " (" +
                 std::strerror(r.error) + ")";
    return false;
}

}  // namespace vl
