// The game's NUB sound banks: every tone of a bank file with its playback header and its samples as
// signed 16-bit PCM, named from the bank's companion names file. Once loaded, banks and tones are
// read-only and may be shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl::audio {

struct Tone {
    std::string name;   // from the names file, else "#<number>"
    std::string label;  // the names file's second text, may be empty
    uint16_t format = 1;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 16;  // as stored in the file
    bool loop = false;
    float level_db = 0;  // 10 is unity gain
    uint32_t extra = 0;  // 3D source type
    float fx_db = 0;     // reverb send
    float spread = 0;    // 2D focus, -1..1
    float pan = 0;       // degrees, positive to the right
    float width = 0;     // degrees added to each side of a two-channel tone
    float center = 0;    // share of a front-panned tone on the centre speaker
    uint32_t loop_start = 0;  // frames
    uint32_t loop_end = 0;    // frames, never beyond the last frame
    std::vector<int16_t> pcm;  // interleaved

    uint32_t frames() const { return channels ? static_cast<uint32_t>(pcm.size() / channels) : 0; }
};

struct NubBank {
    std::string name;
    std::vector<Tone> tones;

    // The first tone whose name equals `name` ignoring ASCII case, else -1.
    int find(const std::string& name) const;
};

// Reads the bank at `path` (through the game-pack overlay) into `bank`, discarding its tones. An empty
// `names_path` means nub_names_path(path). On failure `error` (when given) receives the message, the tones
// before the failing one are complete and the rest empty.
bool nub_load(const std::string& path, const std::string& names_path, NubBank& bank, std::string* error = nullptr);
// The same over bytes already in memory (`path` only names the bank in messages).
bool nub_parse(const std::vector<uint8_t>& file, const std::vector<uint8_t>& names, const std::string& path,
               NubBank& bank, std::string* error = nullptr);

// "<folder of path>/nuSound2ToneStr<stem>.bin".
std::string nub_names_path(const std::string& path);

// 10^((level_db - 10) / 20).
float tone_gain(const Tone& tone);

// 64-bit FNV-1a over the samples as stored: 16-bit tones low byte then high byte, 8-bit tones one unsigned
// byte per sample.
uint64_t pcm_fnv1a64(const Tone& tone);

}  // namespace vl::audio
