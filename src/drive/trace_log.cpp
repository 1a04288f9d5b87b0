#include "drive/trace_log.h"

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
        if (error) *error = "cannot open " + path + " (" + why + ")";
        return false;
    }
    if (!in.read_header()) {
        if (error) *error = path + " is not a kova_trace log";
        return false;
    }
    return true;
}

}  // namespace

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
        if (!p) break;
        inputs.push_back(CGameInput::from_bytes(p));
        last = h.frame;
    }
    return inputs;
}

bool kova_log_config(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    TraceReader in;
    if (!open_log(in, path, nullptr)) return false;
    RecordHeader h;
    while (in.next_header(h) == TraceReader::Next::record) {
        if (h.kind != kTraceInit) {
            if (!in.skip_payload()) return false;
            continue;
        }
        if (h.length < kConfigPlayBytes) return false;
        const uint8_t* p = in.payload();
        if (!p) return false;
        out.assign(p, p + h.length);
        return true;
    }
    return false;
}

bool write_config_log(const std::string& path, const uint8_t* config, uint32_t length, std::string* error) {
    std::vector<uint8_t> bytes(kTraceHeaderSize);
    trace_encode_header(bytes.data());
    trace_append(bytes, kTraceInit, 0, 0, config, length);
    const FileReplace r = replace_file(path, bytes.data(), bytes.size());
    if (!r && error)
        *error = (r.step == FileReplace::create ? "cannot create a file beside " : "cannot write ") + path + " (" +
                 std::strerror(r.error) + ")";
    return static_cast<bool>(r);
}

}  // namespace vl
