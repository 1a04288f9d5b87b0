// The layout movies' sound calls: the natives of the script object "quorin" (PlaySE, PlayBGM and the rest)
// that pass menu sounds and music on to the process-wide sound service.
#pragma once

#include "ui/as_value.h"

namespace vl {

namespace as {
class Vm;
}

// Where the natives' calls go: the sound service's requests.
class ScriptSoundSink {
public:
    virtual ~ScriptSoundSink() = default;
    virtual void se(int tone, int bank) = 0;
    virtual void se_loop(int tone, int slot, int bank) = 0;
    virtual void se_loop_stop(int slot) = 0;
    virtual void bgm(int id, int fade_ms) = 0;
    virtual void bgm_stop(int fade_ms) = 0;
};

// Puts the twelve sound natives on `quorin` (replacing properties of the same names), calling the
// process-wide sound service.
void add_quorin_sound(as::Vm& vm, as::Object& quorin);
// The same calling `sink`, which must outlive the natives.
void add_quorin_sound_to(as::Object& quorin, ScriptSoundSink& sink);
// Makes every movie player built from now on carry the natives.
void install_script_sound();

}  // namespace vl
