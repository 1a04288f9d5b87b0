// A loaded small engine (written tables and ENGINE bank, read back by the real readers) for the engine
// sound tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "audio/engine_sound.h"
#include "audio/engine_tables.h"
#include "audio/nub.h"
#include "fixtures/emtis_writer.h"

namespace vl::audio::test_engine {

// After setup, sound keeps a pointer to tables and its voices point at windows inside them, so the
// three must live, and stay in place, together.
struct Rig {
    EmtisTables tables;
    NubBank bank;
    EngineSound sound;
};

inline NubBank engine_bank(const std::vector<vl::test::NubToneSpec>& tones) {
    NubBank bank;
    std::string error;
    const vl::test::NubSpec spec{tones};
    EXPECT_TRUE(nub_parse(vl::test::nub_bytes(spec), vl::test::nub_names_bytes("engine", tones), "ENGINE.nub", bank,
                          &error))
        << error;
    return bank;
}

// The rig is built on the heap so the addresses setup stores stay valid once it is returned. The
// bank takes its tone names from spec.f50_names, so setup's name check passes for a changed spec
// too.
inline std::unique_ptr<Rig> make_rig(const vl::test::EmtisSpec& spec = vl::test::small_engine()) {
    auto rig = std::make_unique<Rig>();
    std::string error;
    EXPECT_TRUE(emtis_parse(vl::test::emtis_text(spec), vl::test::engmap_text(vl::test::small_engmap()), "/x",
                            rig->tables, &error))
        << error;
    rig->bank = engine_bank(vl::test::engine_tones(spec.f50_names));
    EXPECT_TRUE(rig->sound.setup(rig->tables, rig->bank, 0, 0, &error)) << error;
    return rig;
}

}  // namespace vl::audio::test_engine
