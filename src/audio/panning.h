// Places sounds around the listener: constant-power panning over a six-speaker layout, the 3D model that
// turns a listener and a moving source into distance volume, direction, speaker gains, filter and reverb
// values and a Doppler factor (from the game's config_3d.bin and config.bin), the 2D placement of bank
// tones and streams, and the fold onto the cabinet's four output channels. Pure computations on tables.
// Speakers in every gain array: 0 front left, 1 front right, 2 centre, 3 low-frequency, 4 rear left,
// 5 rear right. Angles in degrees, 0 ahead, growing to the right.
#pragma once

#include <string>

namespace vl::audio {

// x wrapped to [0, 360).
float wrap360(float x);

class Nu3dSpeakers {
public:
    Nu3dSpeakers();
    void setup(const int angles[6]);
    // Six gains for a direction; focus 1 pans exactly, 0 to the middle of the direction's segment, a
    // negative focus mirrors front to back. Answers 0.70710677 for an unconfigured layout.
    float pan(float angle, float focus, float center, float gains[6]) const;
    // The linear share of a segment's speaker: segment 0 front (0 to 1), 1 right (1 to 5), 2 rear (5 to 4),
    // 3 left (4 to 0); 0 for another speaker, segment or a zero-width segment.
    float pair(int segment, int speaker, float angle) const;

    const int* angles() const { return set_; }

private:
    int set_[6] = {};
    float a_[6] = {};
    float width_[4] = {};
    float mid_[4] = {};
};

struct Nu3dListener {
    float position[3] = {};
    float velocity[3] = {};  // distance units per frame
    float front[3] = {0, 0, -1};
    float up[3] = {0, 1, 0};
};

struct Nu3dSource {
    float position[3] = {};
    float velocity[3] = {};
};

class Nu3d {
public:
    static constexpr int kTypes = 32;
    static constexpr int kPoints = 10;

    struct Param {
        float volume = 0;
        float volume_db = -90;
        float distance = 0;
        int zone = 0;
        float azimuth = 0;
        float focus = 0;
        float stereo_gains[6] = {};
        float speaker_gains[6] = {};
        float reverb_db = -90;
        float lpf = 1;
        float hpf = 1;
        float seventh = 1;
        float doppler = 1;
        bool valid = false;
    };

    Nu3d();

    bool load(const std::string& config_3d_path, const std::string& config_path);
    // Both layouts from the file where it has them, else the defaults; true only when the six-speaker layout
    // came from the file. An empty path keeps the defaults.
    bool load_speakers(const std::string& config_path);
    float volume(int type, float squared_distance, float* distance_out, int* zone_out) const;
    Param param(const Nu3dListener& listener, const Nu3dSource& source, int type, float focus, float center) const;
    static void stereo(const Param& param, float& left, float& right);
    // Up to eight channels of gains (six each); channels beyond what the tone has are left alone.
    float speakers_voice(int channels, float pan, float width, float spread, float center, float gains[][6]) const;
    float speakers_stream(int channels, float angle, float width, float center, float gains[][6]) const;

    // The cabinet's four outputs from six speaker gains: the front pair with the centre and rears folded
    // in, then the front pair alone.
    static void fold(int channels, const float gains6[][6], float gains4[][4]);
    static void arcade(const Param& param, float gains4[4]);
    void arcade_2d(float angle, float spread, float gains4[4]) const;
    float arcade_voice(int channels, float pan, float width, float spread, float center, float gains4[][4]) const;
    float arcade_stream(int channels, float angle, float width, float center, float gains4[][4]) const;

    bool loaded = false;
    float doppler_factor = 1.0f;
    float doppler_limit = 2.0f;
    float sound_speed = 340.0f;
    float distance_scale = 1.0f;
    float fourth = 1.0f;
    float frame_ms = 16.0f;
    struct Type {
        float points[kPoints][7] = {};  // distance, volume, reverb dB, LFE send, low-pass, high-pass, seventh
        float focus_distance = 0;
    };
    Type types[kTypes];
    int type_count = 0;
    Nu3dSpeakers stereo_layout;
    Nu3dSpeakers six_layout;

private:
    // Curve column `col` at the zone and distance of a volume lookup.
    float curve(int type, int col, int zone, float distance) const;
};

}  // namespace vl::audio
