// Writing a captured run of sound: the sound service records its commands and race snapshots and renders
// them again offline (SysSound::race_add, race_step, render); this writes the result as a WAV file.
#pragma once

#include <string>
#include <vector>

namespace vl::audio {

// A 16-bit PCM RIFF/WAVE file of interleaved float samples (clamped to -1..1, times 32767, rounded);
// parent folders are created. False when the file cannot be written. `summary`, when given, receives
// "<seconds> s at <rate> Hz, peak ..., RMS ... (... dBFS), <n> samples clipped".
bool write_wav16(const std::string& path, const std::vector<float>& samples, int rate, int channels,
                 std::string* summary = nullptr);

}  // namespace vl::audio
