// The movies' sound natives on the script object "quorin": which sound-service request each makes, the
// strict number arguments, and how a movie player installs them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "movie_test_kit.h"
#include "ui/as_machine.h"
#include "ui/movie_player.h"
#include "ui/script_sound.h"

namespace vl {
namespace {

using as::Value;

// Stands in for the sound service and writes each request as text, with the tone before the slot
// and the bank last.
struct Recorder : ScriptSoundSink {
    std::vector<std::string> calls;
    void se(int tone, int bank) override { add("se " + std::to_string(tone) + " " + std::to_string(bank)); }
    void se_loop(int tone, int slot, int bank) override {
        add("loop " + std::to_string(tone) + " " + std::to_string(slot) + " " + std::to_string(bank));
    }
    void se_loop_stop(int slot) override { add("loop off " + std::to_string(slot)); }
    void bgm(int id, int fade) override { add("bgm " + std::to_string(id) + " " + std::to_string(fade)); }
    void bgm_stop(int fade) override { add("bgm stop " + std::to_string(fade)); }
    void add(const std::string& s) { calls.push_back(s); }
    // The comma would expose a native that makes two requests, and an empty result means that none
    // was made.
    std::string take() {
        std::string s;
        for (const std::string& c : calls) s += (s.empty() ? "" : ", ") + c;
        calls.clear();
        return s;
    }
};

Value num(double x) { return Value::number(x); }

class ScriptSound : public ::testing::Test {
protected:
    // The natives keep working with rec after this call, so both must live as long as the test.
    ScriptSound() { add_quorin_sound_to(*quorin, rec); }
    std::string call(const std::string& name, std::vector<Value> args) {
        // Calls the native directly, without a script. A missing name fails the test and gives
        // "?", which no request produces.
        const Value* f = quorin->find(name);
        EXPECT_TRUE(f && f->is(as::kNative)) << name;
        if (!f || !f->is(as::kNative)) return "?";
        const Value result = f->obj->native(vm, Value(), args);
        EXPECT_EQ(result.type, as::kUndefined) << name;
        return rec.take();
    }
    as::Vm vm;
    std::shared_ptr<as::Object> quorin = as::make_object();
    Recorder rec;
};

TEST_F(ScriptSound, EachNativeMakesItsRequest) {
    // Numbers are cut towards zero, so 12.9 plays 12 and -0.5 plays 0. The plain forms use bank 2,
    // while the OfBank forms take the bank as their first argument: 3 and 21 request tone 21 of
    // bank 3.
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* want;
    } cases[] = {
        {"PlaySE", {num(12.9)}, "se 12 2"},
        {"PlaySE", {num(-0.5)}, "se 0 2"},
        {"PlaySE", {num(3), num(9), Value("x")}, "se 3 2"},  // extra arguments are ignored
        {"PlaySEOfBank", {num(3), num(21)}, "se 21 3"},
        {"PlaySELoop", {num(4), num(1)}, "loop 4 1 2"},
        {"PlaySELoopOfBank", {num(0), num(4), num(1)}, "loop 4 1 0"},
        {"StopSELoop", {num(1)}, "loop off 1"},
        {"PlaySEDecide", {}, "se 47 2"},
        {"PlaySECancel", {}, "se 7 2"},
        {"PlaySEMove", {}, "se 15 2"},
        {"PlayBGM", {num(5)}, "bgm 5 0"},
        {"PlayBGM", {num(1e12)}, "bgm 2147483647 0"},  // saturated
        {"PlayBGMByName", {Value("")}, "bgm 0 0"},      // the empty name finds the first music
        {"FadeOutBGM", {num(0), num(90)}, "bgm stop 1000"},
        {"FadeOutBGM", {num(0), num(59)}, "bgm stop 0"},
        {"FadeOutBGM", {num(200), num(50)}, "bgm stop -2000"},
        // Frame counts far apart saturate: the longest fade, or a stop at once, never the other way round.
        {"FadeOutBGM", {num(0), num(128849040)}, "bgm stop 2147483647"},
        {"FadeOutBGM", {num(2147483647), num(-2147483648.0)}, "bgm stop -2147483648"},
        {"StopBGM", {}, "bgm stop 0"},
    };
    // FadeOutBGM takes two frame counts and turns the second minus the first into whole groups of
    // 60 times 1000: 90 gives 1000, 59 gives 0 and -150 gives -2000. A difference of 128849040
    // makes 2147484 groups, and times 1000 that no longer fits 32 bits, so it is held at the
    // maximum.
    for (const Case& c : cases) EXPECT_EQ(call(c.name, c.args), c.want) << c.name;
}

TEST_F(ScriptSound, ArgumentsThatAreNoFiniteNumbersDoNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Nothing is converted: the text "12" and true are refused like a missing argument, and
    // PlayBGMByName refuses a number. A name that matches no music makes no request either, unlike
    // the empty name above.
    struct Case {
        const char* name;
        std::vector<Value> args;
    } cases[] = {
        {"PlaySE", {Value("12")}},     {"PlaySE", {Value::boolean(true)}}, {"PlaySE", {}},
        {"PlaySE", {num(nan)}},        {"PlaySEOfBank", {num(2)}},         {"PlaySEOfBank", {num(inf), num(1)}},
        {"FadeOutBGM", {num(0)}},      {"PlayBGMByName", {num(3)}},        {"PlayBGMByName", {}},
        {"PlayBGMByName", {Value("no such music anywhere")}},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.name, c.args), "") << c.name;
}

TEST(ScriptSoundInstall, PlayersGetTheNativesOnTheirQuorinObject) {
    test::MovieKit k;
    k.sprite(1, {{}});
    k.root(1);
    // Must come before the player is made, because the natives are put on the script object while
    // a player is being set up.
    install_script_sound();
    {
        test::Played p(k);
        const Value* q = p->vm.global->find("quorin");
        ASSERT_TRUE(q && q->is_object());
        for (const char* name : {"PlaySE", "PlaySEOfBank", "PlaySELoop", "PlaySELoopOfBank", "StopSELoop",
                                 "PlaySEDecide", "PlaySECancel", "PlaySEMove", "PlayBGM", "PlayBGMByName",
                                 "FadeOutBGM", "StopBGM"}) {
            const Value* f = q->obj->find(name);
            EXPECT_TRUE(f && f->is(as::kNative)) << name;
        }
    }
    // The hook is global, so it is cleared again to keep these natives out of players made by
    // other tests.
    g_ui_sound_natives = nullptr;

    // An existing object keeps its other members.
    Recorder rec;
    auto quorin = as::make_object();
    quorin->put("Other", Value::number(1));
    // A member with the name of a native is overwritten, whatever it held before.
    quorin->put("PlaySE", Value::number(2));
    add_quorin_sound_to(*quorin, rec);
    EXPECT_EQ(quorin->find("Other")->num, 1);
    EXPECT_TRUE(quorin->find("PlaySE")->is(as::kNative));
    // Twelve natives plus "Other". PlaySE was replaced and not added a second time.
    EXPECT_EQ(quorin->props.size(), 13u);
}

}  // namespace
}  // namespace vl
