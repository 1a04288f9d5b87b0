// The offline render of a recorded run and the WAV writer.
#include "audio/sound_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "audio/drive_sound.h"
#include "audio/sys_sound.h"
#include "base/output_files.h"
#include "base/switches.h"

namespace vl::audio {

namespace {

// The file named by the first of the two variables that is set, or null.
std::FILE* open_named(const char* first, const char* second, const char* mode) {
    // The second variable is read only when the first is empty, and `name` follows the one that
    // supplied the path, so the label given to output_open matches it.
    std::string path = env_text(first);
    const char* name = first;
    if (path.empty()) {
        path = env_text(second);
        name = second;
    }
    return path.empty() ? nullptr : output_open(path, mode, ("sound: " + std::string(name)).c_str());
}

// Appends the low 16 bits, low byte first: 0x1234 becomes 0x34, 0x12. The byte order is spelled
// out, so it doesn't depend on the host.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

}  // namespace

// The result is the engine's position in `races`, which race_step takes as `index`. The -1
// returned for a null engine or when not recording can be passed on unchecked, because race_step
// ignores negative indexes. The shared pointer keeps the engine alive until the offline render
// needs it.
int SysSound::race_add(std::shared_ptr<DriveSound> engine) {
    if (!recording || !engine) return -1;
    races.push_back(std::move(engine));
    return static_cast<int>(races.size()) - 1;
}

// Snapshots go into the same list as the sound commands, as kind 5, so that one sort in render
// puts both on a single timeline. The snapshot number travels in `number` and comes back out in
// cap_apply.
void SysSound::race_step(int index, int frame, uint32_t snapshot) {
    if (!recording || index < 0 || static_cast<size_t>(index) >= races.size()) return;
    Cmd cmd;
    cmd.kind = 5;
    cmd.clock = frame;
    cmd.number = static_cast<int>(snapshot);
    cmd.race = index;
    record.push_back(std::move(cmd));
    max_clock = std::max(max_clock, frame);
}

// Replays the recording frame by frame at 60 frames per second. The sorted list holds pointers
// into `record`, so `record` must not change while this runs.
void SysSound::render(std::vector<float>& out, int rate, int from, int to) {
    out.clear();
    if (rate < 1) rate = qvox::kRate;
    std::vector<const Cmd*> order;
    order.reserve(record.size());
    for (const Cmd& c : record) order.push_back(&c);
    // The sort has to be stable: a stop and a start recorded on the same frame must replay in the
    // order they were given.
    std::stable_sort(order.begin(), order.end(), [](const Cmd* a, const Cmd* b) { return a->clock < b->clock; });

    qvox::Mixer mixer;
    Mixer sys(mixer);
    std::FILE* trace = open_named("VL_MIX_LOG", "VL_MIX_LOG_SYS", "w");
    std::FILE* dump = open_named("VL_MIX_DUMP", "VL_MIX_DUMP_SYS", "wb");
    mixer.set_trace(trace);
    mixer.set_dump(dump);
    // The race engines and the command layer share one mixer, and each engine is given it before
    // any snapshot is applied.
    for (auto& race : races) race->cap_begin(mixer);

    // Rendering starts at the first command when that is earlier than `from`, so that voices
    // already sounding at `from` are in the right state. Those early frames are rendered but not
    // kept.
    const int first = order.empty() ? from : std::min(order.front()->clock, from);
    if (rate == qvox::kRate) {
        // Align the blocks so that frame `from` starts on a block boundary.
        const int64_t w = static_cast<int64_t>(from - first) * 800;
        // `w` is the number of samples ahead of `from`, 800 per frame. With blocks of 256, one
        // frame ahead leaves 800 % 256 = 32, so 224 samples are skipped and `from` lands on sample
        // 1024, the start of block 4. The outer modulo turns a full block into 0.
        const int64_t s = (qvox::kBlock - w % qvox::kBlock) % qvox::kBlock;
        if (trace) std::fprintf(trace, "W %lld\n", static_cast<long long>((w + s) / qvox::kBlock));
        mixer.skip(static_cast<int>(s));
    }

    const float ui = se_gain, music = bgm_gain, master = master_gain;
    std::vector<float> scratch;
    size_t next = 0;
    int64_t carried = 0;
    for (int i = first; i < to; ++i) {
        // Everything due by frame i is applied before its audio is rendered; commands at or after
        // `to` are not reached.
        while (next < order.size() && order[next]->clock <= i) {
            const Cmd& c = *order[next++];
            if (c.kind == 5) {
                if (c.race >= 0 && static_cast<size_t>(c.race) < races.size()) races[c.race]->cap_apply(c.number);
            } else {
                sys.apply(c);
            }
        }
        // The remainder of the division carries over, so no samples are lost: at 22050 Hz the
        // frames alternate between 367 and 368 samples.
        carried += rate;
        const auto frames = static_cast<int>(carried / 60);
        carried %= 60;
        scratch.resize(2 * static_cast<size_t>(frames));
        sys.render(scratch.data(), frames, rate, ui, music);
        for (float& v : scratch) v *= master;
        if (i >= from) out.insert(out.end(), scratch.begin(), scratch.end());
    }
    output_close(trace);
    output_close(dump);
}

bool write_wav16(const std::string& path, const std::vector<float>& samples, int rate, int channels,
                 std::string* summary) {
    const uint64_t data_size = 2ull * samples.size();
    // The RIFF size field is 32 bits wide and counts the data plus 36 header bytes. Checking
    // before fopen means a refused call leaves an existing file untouched.
    if (data_size > 0xffffffffull - 36 || channels < 1 || channels > 0xffff || rate < 1) return false;
    std::error_code ec;
    const std::filesystem::path p(path);
    // The error code isn't examined, because a folder that could not be made shows up as a failed
    // fopen.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;

    std::vector<uint8_t> b;
    b.reserve(44 + data_size);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, static_cast<uint32_t>(data_size + 36));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<uint32_t>(channels));
    put32(b, static_cast<uint32_t>(rate));
    put32(b, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2);
    put16(b, static_cast<uint32_t>(channels) * 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, static_cast<uint32_t>(data_size));
    double peak = 0, power = 0;
    uint64_t clipped = 0;
    for (float s : samples) {
        const double m = std::fabs(static_cast<double>(s));
        // Peak and clip count use the sample before clamping, so the peak may exceed 1, while the
        // RMS uses the clamped value. NaN fails both comparisons.
        if (m > peak) peak = m;
        if (m > 1.0) ++clipped;
        // NaN is written as silence rather than as whatever a conversion of it happens to give.
        const float c = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
        power += static_cast<double>(c) * c;
        // Full scale is symmetric: -1.0 gives -32767, stored as 0x8001, and -32768 is never
        // written.
        put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
    }
    const bool written = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // The file is closed even after a short write, and the result counts because buffered data may
    // fail only at this point.
    const bool closed = std::fclose(f) == 0;
    if (summary) {
        const double rms = samples.empty() ? 0.0 : std::sqrt(power / static_cast<double>(samples.size()));
        // The logarithm of zero is avoided by reporting -999 for silence or an empty input; an RMS
        // of 0.5 gives -6.0.
        const double dbfs = rms > 0 ? 20.0 * std::log10(rms) : -999.0;
        const double seconds = static_cast<double>(samples.size()) / channels / rate;
        char text[200];
        std::snprintf(text, sizeof text, "%.2f s at %d Hz, peak %.3f, RMS %.4f (%.1f dBFS), %llu samples clipped",
                      seconds, rate, peak, rms, dbfs, static_cast<unsigned long long>(clipped));
        *summary = text;
    }
    return written && closed;
}

}  // namespace vl::audio
