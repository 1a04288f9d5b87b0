/*
 * Turns the rival and traffic records of a logic frame into eight voice entries with volume,
 * pitch, filters and speaker gains. load has to succeed first; until then step returns default
 * entries. step copies the records into slots that persist between frames, then voice places each
 * slot through the 3D model and fills its entry. Rivals have a fixed slot each, while traffic cars
 * claim theirs anew in every step, in the order they are reported.
 */
#include "audio/other_voices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vl::audio {

namespace {

// Only a positive gain is scaled, so 1.0 becomes 0.91 while zero and negative values pass
// unchanged. The kind is not copied here; the traffic loop in step does that.
void take(CarVoices::Slot& slot, const CarSoundInfo& info) {
    std::memcpy(slot.position, info.position, sizeof slot.position);
    std::memcpy(slot.velocity, info.velocity, sizeof slot.velocity);
    slot.pitch = info.pitch;
    slot.gain = info.gain > 0 ? 0.91f * info.gain : info.gain;
}

int extra_of(const NubBank& bank, size_t tone) {
    return tone < bank.tones.size() ? static_cast<int>(bank.tones[tone].extra) : 0;
}

}  // namespace

bool CarSoundInfo::parse(const uint8_t* record, size_t length, CarSoundInfo& out) {
    if (!record || length < 32) return false;
    std::memcpy(out.velocity, record, 12);
    std::memcpy(out.position, record + 12, 12);
    std::memcpy(&out.gain, record + 24, 4);
    std::memcpy(&out.pitch, record + 28, 4);
    // Cleared first so that a record of 32 to 35 bytes does not keep the kind of an earlier parse
    // into the same object.
    out.kind = 0;
    if (length >= 36) std::memcpy(&out.kind, record + 32, 4);
    out.present = true;
    return true;
}

bool CarVoices::load(const std::string& dir, std::string* error) {
    // The chain stops at the first file that fails, so the later ones are then not read.
    loaded = nub_load(dir + "/RIVALCAR.nub", "", rivalcar) && nub_load(dir + "/OTHERCAR.nub", "", othercar) &&
             nu3d.load(dir + "/config_3d.bin", dir + "/config.bin");
    if (!loaded) {
        if (error) *error = "cannot read RIVALCAR.nub, OTHERCAR.nub or config_3d.bin in " + dir;
        return false;
    }
    // The type of RIVALCAR's tone 0 serves all rivals, whichever tone they play.
    rival_type = extra_of(rivalcar, 0);
    for (size_t t = 0; t < traffic_types.size(); ++t) traffic_types[t] = extra_of(othercar, t);
    return true;
}

// Counters, switches, banks and rival_tones are kept.
void CarVoices::restart() {
    rivals.fill(Slot{});
    traffic.fill(Slot{});  // traffic tones back to -1: chosen again at the next step
    last_param.fill(Nu3d::Param{});
    last_gain.fill(0.0f);
}

std::array<CarVoices::Entry, CarVoices::kEntries> CarVoices::step(const CarSoundFrame& frame) {
    std::array<Entry, kEntries> out{};
    if (!loaded) return out;

    for (int r = 0; r < kRivals; ++r) {
        const int tone = rival_tones[static_cast<size_t>(r)];
        if (tone < 0) continue;
        Slot& slot = rivals[static_cast<size_t>(r)];
        const CarSoundInfo& info = frame.rivals[static_cast<size_t>(r)];
        // An absent rival keeps its last position and pitch with gain 0, so its entry falls silent
        // in place.
        if (info.present)
            take(slot, info);
        else
            slot.gain = 0;
        Entry& e = out[static_cast<size_t>(r)];
        voice(slot, r, tone, rival_type, frame, e);
        if (e.volume > 0) ++rival_steps[static_cast<size_t>(r)];
    }

    // Slots that no car claims in this step must be silent, so all are cleared before the cars are
    // handed out.
    for (Slot& s : traffic) {
        s.gain = 0;
        s.pitch = 0;
    }
    // Ordinary cars fill slots 0 to 2 and large ones 3 and 4. Five ordinary cars take three slots
    // and add 2 to dropped, even when both large slots are free.
    size_t ordinary = 0, large = 0;
    for (const CarSoundInfo& info : frame.traffic) {
        if (!info.present) continue;
        Slot* slot = nullptr;
        if (info.kind != CarSoundInfo::kLargeVehicle) {
            if (ordinary < 3)
                slot = &traffic[ordinary++];
            else
                ++dropped;
        } else {
            if (large < 2)
                slot = &traffic[3 + large++];
            else
                ++dropped_large;
        }
        if (!slot) continue;
        take(*slot, info);
        slot->kind = info.kind;
    }
    for (int i = 0; i < kTraffic; ++i) {
        Slot& slot = traffic[static_cast<size_t>(i)];
        // Picked at the first step after a restart and kept until the next one. It also makes the
        // tone 0 or 3, a valid index into traffic_types below.
        if (slot.tone < 0) slot.tone = slot.kind == CarSoundInfo::kLargeVehicle ? 3 : 0;
        Entry& e = out[static_cast<size_t>(kRivals + i)];
        voice(slot, kRivals + i, slot.tone, traffic_types[static_cast<size_t>(slot.tone)], frame, e);
        if (e.volume > 0) ++traffic_steps[static_cast<size_t>(i)];
    }
    return out;
}

void CarVoices::voice(Slot& slot, int index, int tone, int type, const CarSoundFrame& frame, Entry& entry) {
    Nu3dSource source;
    std::memcpy(source.position, slot.position, sizeof source.position);
    std::memcpy(source.velocity, slot.velocity, sizeof source.velocity);
    const Nu3d::Param p = nu3d.param(frame.listener, source, type, 1.0f, 0.0f);
    last_param[static_cast<size_t>(index)] = p;
    last_gain[static_cast<size_t>(index)] = slot.gain;

    float volume = 0;
    // An invalid placement gives volume 0 but leaves the slot's gains, ratio and filters from the
    // last valid one, and these still go into the entry.
    if (p.valid) {
        if (!pan) {
            const float front[6] = {1, 1, 0, 0, 0, 0};
            std::memcpy(slot.gains, front, sizeof front);
        } else if (arcade) {
            std::memcpy(slot.gains, p.speaker_gains, sizeof slot.gains);
            slot.gains[3] = 0;
        } else {
            float l = 0, r = 0;
            Nu3d::stereo(p, l, r);
            const float pair[6] = {l, r, 0, 0, 0, 0};
            std::memcpy(slot.gains, pair, sizeof pair);
        }
        slot.ratio = doppler ? p.doppler : 1.0f;
        slot.lpf = std::min(p.lpf, 1.0f);
        slot.hpf = std::min(p.hpf, 1.0f);
        slot.reverb_db = p.reverb_db;
        // A reported gain of 1.0 is held as 0.91, so a distance volume of 0.5 gives 0.455.
        volume = slot.gain * p.volume;
    }
    entry.tone = tone;
    entry.volume = volume;
    entry.pitch = slot.pitch;
    entry.ratio = slot.ratio;
    entry.lpf = filters ? slot.lpf : 1.0f;
    entry.hpf = filters ? slot.hpf : 1.0f;
    entry.fx_db = filters ? slot.reverb_db : -100.0f;
    entry.has_gains = true;
    std::memcpy(entry.gains, slot.gains, sizeof entry.gains);
}

std::string CarVoices::summary() const {
    // Ten counters of at most 20 digits and 55 characters of fixed text make 255, so the longest
    // line and its terminator just fill the buffer.
    char text[256];
    auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::snprintf(text, sizeof text,
                  "rivals %llu/%llu/%llu steps, traffic slots %llu/%llu/%llu/%llu/%llu steps (%llu + %llu dropped)",
                  u(rival_steps[0]), u(rival_steps[1]), u(rival_steps[2]), u(traffic_steps[0]), u(traffic_steps[1]),
                  u(traffic_steps[2]), u(traffic_steps[3]), u(traffic_steps[4]), u(dropped), u(dropped_large));
    return text;
}

}  // namespace vl::audio
