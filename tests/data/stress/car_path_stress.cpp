// Car file lookups from several threads at once (the effects, audio and HUD threads read car files while
// the render thread loads cars): every answer is the tree the file lies in, and the shared cache stays whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fake_game.h"
#include "data/car_path.h"

namespace vl {
namespace {

TEST(CarPathStress, ManyThreadsAgreeOnEveryFile) {
    test::FakeGame game;
    constexpr int kFiles = 40;
    std::vector<std::string> names, want;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("position/pos/getTirePos_PLC_S" + std::to_string(i) + ".lua");
        const std::string tree = i % 3 == 0 ? "data_jp/car/" : "data/car/";
        game.write(tree + names.back(), "x");
        want.push_back(game.path(tree + names.back()));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (int k = 0; k < kFiles; ++k) {
                    const int i = (k * 7 + t * 13 + round) % kFiles;
                    if (car_path(names[i]) != want[i]) ++wrong;
                }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vl
