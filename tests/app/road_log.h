// Reading the log of a play run along the player's road: lines looked for in order, the race's own end,
// and the whole log shown when the test failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vl::test {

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
