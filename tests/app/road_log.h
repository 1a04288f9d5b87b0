// Play runs along the player's road: the key script's end of a run at its last screen, and reading the run's
// log: lines looked for in order, the race's own end, and the whole log shown when the test failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vl::test {

// Key script items that end a play run from the pause menu `at` pictures into the visit of `screen` ("race#2":
// its second visit): Escape opens the menu, Up wraps to its last item, Enter quits, two pictures apart. The
// run ends on the road's last screen instead of after a count of pictures.
inline std::string quit_from_menu(const std::string& screen, int at) {
    const auto when = [&](int k) { return screen + "+" + std::to_string(at + 2 * k) + ":"; };
    return when(0) + "Escape," + when(1) + "Up," + when(2) + "Enter";
}

// The run ended from the pause menu, not after its most pictures (VL_QUIT_AFTER_PICTURES).
inline void ended_from_the_menu(const std::string& log) {
    EXPECT_EQ(log.find("vorlyn: VL_QUIT_AFTER_PICTURES"), std::string::npos) << "the run did not end from the menu";
}

// Where `text` stands in `log` at or after `from`; fails the test when it is not there.
inline size_t after(const std::string& log, const std::string& text, size_t from) {
    const size_t at = log.find(text, from);
    EXPECT_NE(at, std::string::npos) << "\"" << text << "\" missing (or out of order)";
    return at == std::string::npos ? from : at;
}

// The race's own end at or after `at` (moved onto that line): first place at the goal, in a time the logic
// counted; returns that time in ms, 0 (and a failure) when the race did not end so.
inline int won_at_the_goal(const std::string& log, size_t& at) {
    at = after(log, "flow: race over at drive frame ", at);
    const std::string over = log.substr(at, log.find('\n', at) - at);
    const size_t goal = over.find(", goal, ");
    const int ms = goal == std::string::npos ? 0 : std::atoi(over.c_str() + goal + 8);
    EXPECT_NE(over.find("(rank 0, "), std::string::npos) << over;
    EXPECT_GT(ms, 0) << over;
    return ms;
}

// Shows a run's log when the test failed, however it ended.
struct LogOnFailure {
    const std::string& log;
    ~LogOnFailure() {
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "the run's log:\n%s\n", log.c_str());
    }
};

}  // namespace vl::test
