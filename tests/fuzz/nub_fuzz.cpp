// libFuzzer target: NUB sound banks with their names files (tone table, tone headers, sample data, loop
// points, names). An input is a little-endian 32-bit length, that many bytes of names file, then the bank.
#include <cstring>
#include <string>
#include <vector>

#include "audio/nub.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t names_size = 0;
    if (size >= 4) std::memcpy(&names_size, data, 4);
    const size_t rest = size >= 4 ? size - 4 : 0;
    if (names_size > rest) names_size = static_cast<uint32_t>(rest);
    const uint8_t* names_at = data + (size >= 4 ? 4 : size);
    const std::vector<uint8_t> names(names_at, names_at + names_size);
    const std::vector<uint8_t> bank_bytes(names_at + names_size, data + size);

    vl::audio::NubBank bank;
    std::string error;
    if (!vl::audio::nub_parse(bank_bytes, names, "fuzz.nub", bank, &error) && error.empty())
        vl::test::fuzz_broken("nub", "refused without a message");
    for (const vl::audio::Tone& t : bank.tones) {
        if (t.pcm.empty()) continue;
        // A data size that is not a whole number of frames leaves a partial frame; every user counts
        // whole frames (frames()), so only those are checked.
        if (t.channels == 0) vl::test::fuzz_broken("nub", "samples without channels");
        if (t.loop_end > t.frames()) vl::test::fuzz_broken("nub", "loop end beyond the last frame");
        if (t.pcm.size() > bank_bytes.size()) vl::test::fuzz_broken("nub", "more samples than the file holds");
        vl::audio::pcm_fnv1a64(t);
        bank.find(t.name);
    }
    return 0;
}
