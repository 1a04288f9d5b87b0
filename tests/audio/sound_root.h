// A temporary game folder for the audio tests, with helpers that write its sound banks.
#pragma once

#include <string>
#include <vector>

#include "audio/sound_tables.h"
#include "data/folders.h"
#include "fixtures/nub_writer.h"
#include "fixtures/temp_dir.h"

namespace vl::test {

class SoundRoot {
public:
    SoundRoot() { set_game_root(dir_.path()); }
    ~SoundRoot() { set_game_root(""); }
    SoundRoot(const SoundRoot&) = delete;
    SoundRoot& operator=(const SoundRoot&) = delete;

    std::string sound() const { return dir_.path() + "/data/sound"; }
    void bank(const std::string& name, const std::vector<NubToneSpec>& tones) {
        write_nub(sound(), name, NubSpec{tones}, name);
    }
    void bgm(int id, const NubToneSpec& tone) { write_nub(sound() + "/BGM", audio::bgm_file(id), NubSpec{{tone}}, "BGM"); }
    void file(const std::string& name, const Bytes& bytes) {
        write_text(sound() + "/" + name, std::string(bytes.begin(), bytes.end()));
    }

private:
    TempDir dir_;
};

// A constant tone: every sample `value` (0.5 full scale by default), looping when asked.
inline NubToneSpec dc_tone(uint32_t frames, uint16_t channels = 1, bool loop = false, int16_t value = 16384) {
    NubToneSpec t;
    t.channels = channels;
    t.samples.assign(static_cast<size_t>(frames) * channels, value);
    t.loop = loop;
    t.loop_end = loop ? frames : 0;
    return t;
}

}  // namespace vl::test
