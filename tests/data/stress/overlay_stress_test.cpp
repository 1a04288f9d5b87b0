// game_file and load from eight threads while the main thread activates pack sets again and again.
// Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "data/files.h"
#include "data/folders.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "fixtures/temp_dir.h"

namespace {

TEST(OverlayStress, GameFileDuringReactivation) {
    vl::test::TempDir base;
    const std::string root = base.file("root"), packs = base.file("packs");
    constexpr int kFiles = 16;
    for (int i = 0; i < kFiles; ++i) vl::test::write_text(root + "/data/f" + std::to_string(i) + ".txt", "game");
    for (const char* id : {"a", "b"}) {
        vl::test::write_text(packs + "/" + id + "/pack.json", std::string("{\"id\": \"") + id + "\"}");
        // Pack a replaces every file, pack b only f0, f2 and so on up to f14. Each copy holds the
        // name of its tree, so the bytes of a load tell where they came from.
        for (int i = 0; i < kFiles; i += (id[0] == 'a' ? 1 : 2))
            vl::test::write_text(packs + "/" + id + "/data/f" + std::to_string(i) + ".txt", id);
    }
    vl::set_game_root(root);
    vl::set_game_pack_dirs({packs});
    testing::internal::CaptureStderr();
    vl::installed_game_packs(true);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            uint32_t seen_gen = 0;
            for (int n = 0; !stop.load(); ++n) {
                const int i = (n + t) % kFiles;
                const std::string path = root + "/data/f" + std::to_string(i) + ".txt";
                const std::string mapped = vl::game_file(path);
                const std::string a = packs + "/a/data/f" + std::to_string(i) + ".txt";
                const std::string b = packs + "/b/data/f" + std::to_string(i) + ".txt";
                if (mapped != path && mapped != a && mapped != b) bad.fetch_add(1);
                // Threads 0 and 4 also load. The packs may change between game_file and load, so
                // the text is checked against the three trees and not against mapped.
                if (t % 4 == 0) {
                    const std::vector<uint8_t> bytes = vl::load(path);
                    const std::string s(bytes.begin(), bytes.end());
                    if (s != "game" && s != "a" && s != "b") bad.fetch_add(1);
                }
                const uint32_t gen = vl::game_files_generation();
                if (gen < seen_gen) bad.fetch_add(1);  // never goes back
                seen_gen = gen;
            }
        });
    }
    // Sixty rounds go through the five sets twelve times: one pack, both in either order, and
    // none, so the answer for a file keeps changing while the readers ask for it.
    const std::vector<std::vector<std::string>> sets = {{"a"}, {"b"}, {"a", "b"}, {}, {"b", "a"}};
    for (int round = 0; round < 60; ++round) vl::use_game_packs(sets[static_cast<size_t>(round) % sets.size()]);
    stop = true;
    for (auto& r : readers) r.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad.load(), 0);

    // The last round leaves b and a active. Packs, folders and root are set for the whole process
    // and would reach later tests, as would bytes cached from this folder.
    vl::use_game_packs({});
    vl::set_game_pack_dirs({});
    vl::set_game_root("");
    vl::drop_file_caches();
}

}  // namespace
