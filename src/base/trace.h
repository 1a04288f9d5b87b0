// The trace stream: the one format in which the race logic reports a race, whether the native logic, the
// logic host program or a file on disk produced it. "KOVA" and a u32 version (1), then records: a 12-byte
// header (u16 kind, u16 sub, u32 frame, u32 length) and `length` payload bytes, back to back, no padding.
//
// Header-only and free of anything but the standard library, so that every producer (the native logic,
// kova_rire) and every reader include the same definitions. Reading and writing over file descriptors is
// in drive/trace_io.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace vl {

static_assert(std::endian::native == std::endian::little, "the trace format is little-endian");

inline constexpr char kTraceMagic[4] = {'K', 'O', 'V', 'A'};
inline constexpr uint32_t kTraceVersion = 1;
inline constexpr size_t kTraceHeaderSize = 8;
inline constexpr size_t kRecordHeaderSize = 12;
// The largest payload a stream reader accepts (exactly 16 MiB is still taken).
inline constexpr uint32_t kTraceMaxPayload = 0x1000000;

// Record kinds. 10 to 41 are the outputs of the logic's getters; 5 to 9 and above 41 are not used.
enum TraceKind : uint16_t {
    kTraceInit = 1,            // SConfigPlay given to Init (frame 0)
    kTraceInput = 2,           // the step's CGameInput (first record of frames 1, 2, ...)
    kTraceMyCar = 3,           // raw player car object
    kTraceEnd = 4,             // end of the race (length 0, frame = last frame run)
    kTracePlayState = 10,      // GetPlayState
    kTraceMeter = 11,          // Get2DInfoMeter
    kTraceRaceInfo = 12,       // Get2DInfoRace
    kTraceMyCarDisp = 13,      // GetInfoMyCarDisp, display part
    kTraceMyCarEffect = 14,    // GetInfoMyCarDisp, effect part
    kTraceCarCamera = 15,      // GetInfoCarCamera
    kTraceSeMyCar = 16,        // GetSEInfoMyCar
    kTraceRivalDisp = 17,      // GetInfoRivalCarDisp(sub 1..3), display part
    kTraceOtherDisp = 18,      // GetInfoOtherCarDisp(sub 4..15), display part
    kTracePlayResult = 19,     // GetPlayResult
    kTracePlayLog = 20,        // GetPlayLog
    kTraceReactive = 21,       // GetReactiveParam
    kTraceMyCarPlace = 22,     // GetInfoMyCarPlace
    kTraceFrameEnd = 23,       // end of frame (TraceFrameEnd)
    kTraceRivalEffect = 24,    // GetInfoRivalCarDisp(sub 1..3), effect part, only when it answered true
    kTraceSign = 25,           // Get2DInfoSign
    kTraceJctSelect = 26,      // Get2DInfoJctSelect
    kTraceTimeAttack = 27,     // Get2DInfoTimeAttack
    kTraceJctBlock = 28,       // GetInfoJctBlockDisp
    kTraceStory = 29,          // Get2DInfoStory
    kTraceCutIn = 30,          // Get2DInfoCutIn
    kTraceMirrorCamera = 31,   // GetInfoMirrorCamera
    kTraceSeRival = 32,        // GetSEInfoRivalCar(sub 1..3), only when true
    kTraceSeOther = 33,        // GetSEInfoOtherCar(sub 4..15), only when true
    kTraceSeListener = 34,     // GetSEListener
    kTraceTarget = 35,         // Get2DInfoTarget
    kTracePhantom = 36,        // Get2DInfoPhantom
    kTraceJctDecideLine = 37,  // GetInfoJctDecideLine, only when true
    kTraceLink = 38,           // first 1400 bytes of the own link buffer, link play only
    kTraceBattle = 39,         // Get2DInfoBattle, only when true
    kTraceGoalLine = 40,       // GetInfoGoalLine, only when true
    kTraceSplitLine = 41,      // GetInfoSplitLine, only when true
};

inline constexpr uint32_t kConfigPlayBytes = 1128;  // kind 1
inline constexpr uint32_t kGameInputBytes = 24;     // kind 2
inline constexpr uint32_t kMyCarBytes = 3624;       // kind 3
inline constexpr uint32_t kLinkBlobBytes = 1400;    // kind 38

// The payload size of a kind as the logic writes it; -1 for a kind that is not used.
constexpr int32_t trace_payload_size(uint16_t kind) {
    constexpr int16_t sizes[42] = {
        -1, 1128, 24, 3624, 0, -1, -1, -1, -1, -1,   // 0..9
        8, 32, 36, 364, 216, 80, 368, 364, 364, 32,  // 10..19
        32, 16, 8, 16, 216, 8, 16, 36, 8, 20,        // 20..29
        48, 80, 32, 36, 48, 8, 16, 36, 1400, 16,     // 30..39
        24, 24};                                     // 40, 41
    return kind < 42 ? sizes[kind] : -1;
}

// The fifteen getters written every frame, in the order a frame writes them.
inline constexpr uint16_t kTraceFixedGetters[15] = {15, 11, 12, 16, 19, 20, 21, 22, 25, 26, 27, 28, 29, 30, 31};

// The 12-byte record header.
struct RecordHeader {
    uint16_t kind = 0;
    uint16_t sub = 0;     // car slot for the rival (1..3) and other-car (4..15) kinds, else 0
    uint32_t frame = 0;   // 0 = the Init frame, n = step n
    uint32_t length = 0;  // payload bytes that follow

    void encode(uint8_t out[kRecordHeaderSize]) const {
        std::memcpy(out, &kind, 2);
        std::memcpy(out + 2, &sub, 2);
        std::memcpy(out + 4, &frame, 4);
        std::memcpy(out + 8, &length, 4);
    }
    static RecordHeader decode(const uint8_t in[kRecordHeaderSize]) {
        RecordHeader h;
        std::memcpy(&h.kind, in, 2);
        std::memcpy(&h.sub, in + 2, 2);
        std::memcpy(&h.frame, in + 4, 4);
        std::memcpy(&h.length, in + 8, 4);
        return h;
    }
};

// The 8-byte stream header.
inline void trace_encode_header(uint8_t out[kTraceHeaderSize], uint32_t version = kTraceVersion) {
    std::memcpy(out, kTraceMagic, 4);
    std::memcpy(out + 4, &version, 4);
}
// Readers check the magic only; the version word is never refused.
inline bool trace_is_header(const uint8_t* data, size_t size) {
    return size >= 4 && std::memcmp(data, kTraceMagic, 4) == 0;
}

// Kind 23, the end of a frame (16 bytes).
struct TraceFrameEnd {
    uint32_t frame = 0;
    uint32_t answered = 0;     // bit (kind - 10) set when that kind's getter answered true
    uint16_t rival_mask = 0;   // bit k (1..3): GetInfoRivalCarDisp(k) answered true
    uint16_t other_mask = 0;   // bit k (4..15): GetInfoOtherCarDisp(k) answered true
    uint32_t records = 0;      // records of the frame before this one

    static constexpr uint32_t kBytes = 16;
    void encode(uint8_t out[kBytes]) const {
        std::memcpy(out, &frame, 4);
        std::memcpy(out + 4, &answered, 4);
        std::memcpy(out + 8, &rival_mask, 2);
        std::memcpy(out + 10, &other_mask, 2);
        std::memcpy(out + 12, &records, 4);
    }
    // False when the payload is shorter than 16 bytes.
    static bool decode(const uint8_t* in, size_t length, TraceFrameEnd& out) {
        if (length < kBytes) return false;
        std::memcpy(&out.frame, in, 4);
        std::memcpy(&out.answered, in + 4, 4);
        std::memcpy(&out.rival_mask, in + 8, 2);
        std::memcpy(&out.other_mask, in + 10, 2);
        std::memcpy(&out.records, in + 12, 4);
        return true;
    }
};

// The per-step input (24 bytes), laid out exactly as the logic reads it.
struct CGameInput {
    float accel = 0.0f;     // 0..1
    float brake = 0.0f;     // 0..1
    float steer = 0.0f;     // -1..1
    uint8_t held = 0;       // non-zero while the button is held (read in game modes 4 and 8)
    uint8_t press = 0;      // 1 on the single step of a press
    uint8_t extra[6] = {};  // not read by the logic; carried through unchanged
    int32_t gear = -1;      // selected gear, -1 = none this step

    static CGameInput from_bytes(const uint8_t* in) {
        CGameInput g;
        std::memcpy(&g, in, sizeof g);
        return g;
    }
    void to_bytes(uint8_t* out) const { std::memcpy(out, this, sizeof *this); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    bool operator==(const CGameInput& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(sizeof(CGameInput) == kGameInputBytes);
static_assert(offsetof(CGameInput, held) == 12 && offsetof(CGameInput, press) == 13);
static_assert(offsetof(CGameInput, extra) == 14 && offsetof(CGameInput, gear) == 20);

// Every producer hands records, one at a time, to a sink; the payload is valid only during the call.
using RecordSink =
    std::function<void(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length)>;

// Appends one whole record (header and payload) to a byte vector.
inline void trace_append(std::vector<uint8_t>& out, uint16_t kind, uint16_t sub, uint32_t frame,
                         const void* payload, uint32_t length) {
    const size_t at = out.size();
    out.resize(at + kRecordHeaderSize + length);
    RecordHeader{kind, sub, frame, length}.encode(out.data() + at);
    if (length) std::memcpy(out.data() + at + kRecordHeaderSize, payload, length);
}

// One record inside a byte range.
struct RecordView {
    RecordHeader header;
    const uint8_t* payload = nullptr;
};

// Steps through the records of a byte range from `pos` (after the stream header, or 0 for bare records).
// False at the end or at a record cut short by the end of the range; `pos` then stays where it was.
inline bool trace_next(const uint8_t* data, size_t size, size_t& pos, RecordView& out) {
    if (pos > size || size - pos < kRecordHeaderSize) return false;
    const RecordHeader h = RecordHeader::decode(data + pos);
    if (size - pos - kRecordHeaderSize < h.length) return false;
    out.header = h;
    out.payload = data + pos + kRecordHeaderSize;
    pos += kRecordHeaderSize + h.length;
    return true;
}

}  // namespace vl
