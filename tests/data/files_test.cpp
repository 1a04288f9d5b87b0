/*
 * Checks the file layer: raw reads, cached loads, prefetching, gzip handling and the half-float
 * conversion. Most cache tests take a snapshot of the process-wide byte counters, act, and compare
 * the difference, which shows whether data came from the disk, the cache or the store of finished
 * prefetches. The fixture gives each of its tests a new game root and empty caches, since that
 * state outlives a single test. Switches read once per process are tried in child processes. The
 * gzip and float tests need no game root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/crumb.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/workers.h"
#include "fixtures/temp_dir.h"
#include "base/crash_record.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A gzip member written by zlib directly, so that the reader is not checked against our own writer only.
Bytes zlib_gzip(const Bytes& in) {
    // Window bits of 31 mean the largest window, 15, plus 16 to ask zlib for a gzip header and
    // trailer instead of its own format.
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The buffer holds the worst case, so a single deflate call with Z_FINISH must reach the end
    // of the stream. It is cut to the bytes really written afterwards.
    Bytes out(deflateBound(&zs, in.size()) + 64);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The string carries its length, so zero bytes inside compressed data are passed on as well.
void write_bytes(const std::string& path, const Bytes& b) { vl::test::write_text(path, text_of(b)); }

// The seconds count from the epoch of the file clock, which need not be the Unix one. The tests
// need only equal or different times. A failed assertion leaves this helper but not the test that
// called it.
void set_mtime(const std::string& path, int64_t seconds) {
    std::error_code ec;
    fs::last_write_time(path, fs::file_time_type(std::chrono::seconds(seconds)), ec);
    ASSERT_FALSE(ec) << ec.message();
}

// Every test gets a fresh game root and empty caches.
class Files : public testing::Test {
protected:
    // Loads are cached only for paths under the game root, so the root has to be set before a test
    // loads anything.
    void SetUp() override {
        vl::set_game_root(root_.path());
        vl::drop_file_caches();
    }
    void TearDown() override {
        // Zero stands for the normal budgets, not for an empty cache: tests that run after this
        // still expect their files to be cached.
        vl::set_file_cache_budgets(0, 0);
        vl::drop_file_caches();
        vl::set_game_root("");
    }
    std::string game(const std::string& rel) { return root_.path() + "/" + rel; }

    vl::test::TempDir root_;
};

TEST_F(Files, ReadFileReturnsRawBytesAndCountsTheRead) {
    const Bytes content = zlib_gzip(bytes_of("gzip stays compressed in a raw read"));
    write_bytes(game("data/a.bin"), content);
    vl::test::write_text(game("data/empty.bin"), "");
    const vl::ByteStats before = vl::byte_stats();
    // Equality with the compressed bytes is the proof that nothing was inflated on the way.
    EXPECT_EQ(vl::read_file(game("data/a.bin")), content);
    EXPECT_TRUE(vl::read_file(game("data/empty.bin")).empty());
    const vl::ByteStats after = vl::byte_stats();
    EXPECT_EQ(after.files - before.files, 2u) << "an empty file counts as a file read";
    EXPECT_EQ(after.file_bytes - before.file_bytes, content.size());
}

TEST_F(Files, UnopenedFilesCountForTheCrashRecordAndLeaveBreadcrumbs) {
    fs::create_directories(game("data/folder"));
    // Two ways to fail: a file whose folder does not exist, and below it a path that is a folder.
    // The long name also exceeds the part of a path that a breadcrumb keeps.
    const std::string long_path = game("data/" + std::string(120, 'x') + "/tail_of_the_path.bin");
    struct Case {
        uint64_t before;  // failures counted before this one
        bool crumb;
    };
    // The first 64 failures each leave a breadcrumb, after that only each hundredth does. A count
    // of 63 before makes this failure 64, which is noted; 64 makes it 65, which is not; 99 and 199
    // make it 100 and 200, which are.
    const Case cases[] = {{0, true}, {63, true}, {64, false}, {98, false}, {99, true}, {150, false}, {199, true}};
    for (const std::string& path : {long_path, game("data/folder")}) {
        for (const Case& c : cases) {
            // Setting the counter directly reaches the later cases without hundreds of real
            // failures.
            vl::g_crash_rire.files_not_opened.store(c.before);
            const uint64_t crumbs = vl::g_crumbs.counter.load();
            const vl::ByteStats before = vl::byte_stats();
            EXPECT_TRUE(vl::read_file(path).empty());
            EXPECT_EQ(vl::g_crash_rire.files_not_opened.load(), c.before + 1);
            EXPECT_EQ(vl::byte_stats().files, before.files) << "a file that did not open is not a read";
            ASSERT_EQ(vl::g_crumbs.counter.load() - crumbs, c.crumb ? 1u : 0u) << "failure " << c.before + 1;
            if (!c.crumb) continue;
            static vl::CrumbCopy copies[vl::kCrumbCount];
            const size_t n = vl::crumbs_read(copies, vl::kCrumbCount);
            ASSERT_GT(n, 0u);
            // The newest breadcrumb comes last in the copy. It keeps the final 84 characters of
            // the path, so the file name survives. With a three-digit count the text before the
            // path has 23 characters, 107 in all, which stays below the limit of 111.
            const std::string tail = path.size() > 84 ? path.substr(path.size() - 84) : path;
            EXPECT_EQ(std::string(copies[n - 1].text),
                      ("file not opened (" + std::to_string(c.before + 1) + "): " + tail).substr(0, 111));
        }
    }
    // The counter belongs to the whole process, so the faked value must not reach later tests.
    vl::g_crash_rire.files_not_opened.store(0);
}

TEST_F(Files, LoadCachesUpToTheLimitInclusiveAfterInflation) {
    struct Case {
        uint64_t size;
        bool gz;
        bool cached;
    };
    // The first two files are nearly all zeros and tiny once compressed, yet one byte over the
    // limit is refused. So the limit applies to the inflated size, and a file of exactly that size
    // is still cached.
    const Case cases[] = {
        {vl::kFileCacheMaxEntry, true, true},
        {vl::kFileCacheMaxEntry + 1, true, false},
        {1000, false, true},
    };
    for (const Case& c : cases) {
        Bytes content(c.size, 0);
        content.back() = 7;
        const std::string path = game("data/f" + std::to_string(c.size) + ".bin");
        write_bytes(path, c.gz ? zlib_gzip(content) : content);
        const vl::ByteStats s0 = vl::byte_stats();
        EXPECT_EQ(vl::load(path), content);
        EXPECT_EQ(vl::load(path), content);
        const vl::ByteStats s1 = vl::byte_stats();
        // Two loads give one read and one hit when the file is cached, or two reads and no hit
        // when it is not. Hit bytes are counted by inflated size.
        EXPECT_EQ(s1.cache_hits - s0.cache_hits, c.cached ? 1u : 0u) << c.size;
        EXPECT_EQ(s1.files - s0.files, c.cached ? 1u : 2u) << c.size;
        EXPECT_EQ(s1.cache_hit_bytes - s0.cache_hit_bytes, c.cached ? c.size : 0u);
    }
}

TEST_F(Files, EmptyAndMissingFilesAreNotCached) {
    vl::test::write_text(game("data/empty.bin"), "");
    const vl::ByteStats s0 = vl::byte_stats();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(vl::load(game("data/empty.bin")).empty());
        EXPECT_TRUE(vl::load(game("data/missing.bin")).empty());
    }
    const vl::ByteStats s1 = vl::byte_stats();
    EXPECT_EQ(s1.cache_hits, s0.cache_hits);
    // The two reads are both of the empty file, which goes to the disk each time. A missing file
    // does not count as a read.
    EXPECT_EQ(s1.files - s0.files, 2u);
}

TEST_F(Files, AChangedFileIsReadAgain) {
    const std::string path = game("data/param.txt");
    vl::test::write_text(path, "first");
    // Times are set by hand because two quick writes could get the same time stamp, and the change
    // would then be invisible to the cache.
    set_mtime(path, 1000000);
    EXPECT_EQ(text_of(vl::load(path)), "first");
    vl::test::write_text(path, "other");  // same size, new time
    set_mtime(path, 1000001);
    EXPECT_EQ(text_of(vl::load(path)), "other");
    // An entry is current only if size and time both match. The step before changed the time
    // alone, from one five-letter text to another; this one changes the size alone.
    vl::test::write_text(path, "longer!");  // new size, old time
    set_mtime(path, 1000001);
    EXPECT_EQ(text_of(vl::load(path)), "longer!");
    const uint64_t hits = vl::byte_stats().cache_hits;
    EXPECT_EQ(text_of(vl::load(path)), "longer!");
    EXPECT_EQ(vl::byte_stats().cache_hits, hits + 1) << "the replaced entry is current";
}

TEST_F(Files, CourseStagesAndPathsOutsideTheRootBypassTheCache) {
    vl::test::TempDir elsewhere;
    // The first path lies inside the root but among the course stages, the second outside the
    // root. Either reason is enough to read the disk on both loads.
    const std::string paths[] = {game("data/course/stage/c01_s01.xmd"), elsewhere.file("user.bin")};
    for (const std::string& path : paths) {
        vl::test::write_text(path, "content");
        const vl::ByteStats s0 = vl::byte_stats();
        EXPECT_EQ(text_of(vl::load(path)), "content");
        EXPECT_EQ(text_of(vl::load(path)), "content");
        const vl::ByteStats s1 = vl::byte_stats();
        EXPECT_EQ(s1.cache_hits, s0.cache_hits) << path;
        EXPECT_EQ(s1.files - s0.files, 2u) << path;
    }
}

TEST_F(Files, LeastRecentlyUsedEntriesLeaveFirstOverTheBudget) {
    // The first budget is for the cache and the second for the store of finished prefetches.
    vl::set_file_cache_budgets(1000, 250);  // small budgets, same rules
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) {
        paths.push_back(game("data/c" + std::to_string(i) + ".bin"));
        vl::test::write_text(paths.back(), std::string(100, char('a' + i)));
    }
    for (int i = 0; i < 10; ++i) vl::load(paths[i]);  // exactly the budget: nothing leaves
    vl::load(paths[0]);                                 // a hit makes it the most recent
    vl::load(paths[10]);                                // one over: the least recently used leaves
    const vl::ByteStats s0 = vl::byte_stats();
    // These four are hits, so they change the order of use but evict nothing. File 1 must come
    // last, because loading it again pushes out another entry.
    for (int i : {0, 2, 9, 10}) vl::load(paths[i]);
    EXPECT_EQ(vl::byte_stats().files, s0.files) << "the recent entries stayed";
    vl::load(paths[1]);
    EXPECT_EQ(vl::byte_stats().files, s0.files + 1) << "the least recently used entry was evicted";

    // The kept store drops its oldest finished prefetch while over its budget.
    const std::vector<std::string> kept = {game("data/k0.bin"), game("data/k1.bin"), game("data/k2.bin")};
    for (const auto& p : kept) vl::test::write_text(p, std::string(100, 'k'));
    vl::prefetch_files(kept, true);
    // Three results of 100 bytes exceed 250, so one leaves and 200 bytes remain. The wait flag
    // makes the prefetch finish before this check.
    EXPECT_EQ(vl::prefetch_kept_bytes(), 200u);
    const vl::ByteStats s1 = vl::byte_stats();
    for (int i : {2, 1}) EXPECT_EQ(vl::load(kept[i]).size(), 100u);
    EXPECT_EQ(vl::byte_stats().files, s1.files);
    EXPECT_EQ(vl::load(kept[0]).size(), 100u);
    EXPECT_EQ(vl::byte_stats().files, s1.files + 1) << "the first prefetch was evicted";
    vl::set_file_cache_budgets(0, 0);
}

TEST_F(Files, PrefetchWithWaitReadsAheadOnceAndLoadTakesTheResultOnce) {
    std::vector<std::string> paths;
    uint64_t total = 0;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(game("data/p" + std::to_string(i) + ".bin"));
        // Each file has its own length and letter, so a mixed-up result would be noticed. The odd
        // ones are compressed, but the total counts inflated bytes: 100 to 105 add up to 615.
        const std::string content(100 + i, char('a' + i));
        write_bytes(paths.back(), i % 2 ? zlib_gzip(bytes_of(content)) : bytes_of(content));
        total += content.size();
    }
    // One of them is cached and current already; another is listed twice.
    ASSERT_EQ(vl::load(paths[0]).size(), 100u);
    std::vector<std::string> list = paths;
    list.push_back(paths[3]);
    const vl::ByteStats s0 = vl::byte_stats();
    vl::prefetch_files(list, true);
    const vl::ByteStats s1 = vl::byte_stats();
    // Of the seven entries, file 0 is already cached and file 3 is listed twice, which leaves five
    // reads and 615 - 100 = 515 bytes kept.
    EXPECT_EQ(s1.files - s0.files, 5u);
    EXPECT_EQ(vl::prefetch_kept_bytes(), total - 100);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(text_of(vl::load(paths[i])), std::string(100 + i, char('a' + i)));
    EXPECT_EQ(vl::byte_stats().files, s1.files) << "loads took the kept results";
    EXPECT_EQ(vl::prefetch_kept_bytes(), 0u);
    // Taken once: an uncached read goes to the disk again.
    EXPECT_EQ(text_of(vl::load_uncached(paths[1])), std::string(101, 'b'));
    EXPECT_EQ(vl::byte_stats().files, s1.files + 1);
}

TEST_F(Files, DropFileCachesEmptiesCacheAndKeptStore) {
    const std::string a = game("data/a.bin"), b = game("data/b.bin");
    vl::test::write_text(a, "aaaa");
    vl::test::write_text(b, "bbbbbb");
    // One file goes into the cache and the other into the prefetch store, so the two reads at the
    // end show that both were emptied.
    vl::load(a);
    vl::prefetch_files({b}, true);
    EXPECT_EQ(vl::prefetch_kept_bytes(), 6u);
    vl::drop_file_caches();
    EXPECT_EQ(vl::prefetch_kept_bytes(), 0u);
    const vl::ByteStats s0 = vl::byte_stats();
    EXPECT_EQ(text_of(vl::load(a)), "aaaa");
    EXPECT_EQ(text_of(vl::load(b)), "bbbbbb");
    EXPECT_EQ(vl::byte_stats().files - s0.files, 2u);
}

TEST_F(Files, LoadDuringARunningPrefetchWaitsAndReadsOnce) {
    // Without workers a prefetch that does not wait does nothing, and there would be no running
    // prefetch for the load to wait on.
    if (vl::worker_count() == 0) GTEST_SKIP() << "needs a worker thread";
    const std::string path = game("data/slow.bin");
    const Bytes content = bytes_of(std::string(5000, 'q'));
    write_bytes(path, zlib_gzip(content));
    // Hold every worker so that the prefetch stays queued until the load waits for it. The holders use this
    // frame's variables, so the test returns only after every one of them has ended.
    std::atomic<int> started{0}, ended{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < vl::worker_count(); ++i)
        vl::run_async([&] {
            started.fetch_add(1);
            while (!release.load()) std::this_thread::yield();
            ended.fetch_add(1);
        });
    while (started.load() < vl::worker_count()) std::this_thread::yield();
    const vl::ByteStats s0 = vl::byte_stats();
    // Read before the prefetch is queued, so that the rise by one can come only from the load
    // below.
    const uint64_t waits = vl::prefetch_waits();
    vl::prefetch_files({path}, false);
    Bytes got;
    // The load blocks until the prefetch is done, so it needs its own thread while this one holds
    // the workers and later lets them go.
    std::thread loader([&] { got = vl::load(path); });
    // The deadline turns a load that does not wait into a failed check instead of a test that
    // hangs.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (vl::prefetch_waits() == waits && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // This must not be an ASSERT. Returning here would destroy a thread that is still joinable,
    // which ends the process, and leave the workers spinning on variables that are gone.
    EXPECT_EQ(vl::prefetch_waits(), waits + 1);
    // The order matters: the workers are freed first so that the prefetch can run, then the join
    // makes the result readable here, and last the holders are waited for.
    release = true;
    loader.join();
    while (ended.load() < vl::worker_count()) std::this_thread::yield();
    EXPECT_EQ(got, content);
    EXPECT_EQ(vl::byte_stats().files - s0.files, 1u);
    EXPECT_EQ(vl::load(path), content);  // hits the cache now
    EXPECT_EQ(vl::byte_stats().files - s0.files, 1u);
}

TEST(FileCacheSwitch, OnlyExactlyZeroTurnsItOff) {
    // An unset variable and an empty one both leave the cache on, and "00" is not taken as zero
    // because the text is compared, not a number.
    EXPECT_TRUE(vl::file_cache_switch(std::nullopt));
    EXPECT_FALSE(vl::file_cache_switch("0"));
    EXPECT_TRUE(vl::file_cache_switch("00"));
    EXPECT_TRUE(vl::file_cache_switch(""));
    EXPECT_TRUE(vl::file_cache_switch("1"));
}

// Process-wide switches are read once, so these run in a child process with the environment set.
TEST(FilesDeathTest, EnvironmentSwitchesActInAFreshProcess) {
    // In this style the child starts the test program anew and runs this test up to its own exit
    // check, so the switches are read again. It makes its own temporary folder on the way and
    // removes it itself, because std::exit does not run the destructors of local objects.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vl::test::TempDir root;
    const std::string path = root.file("data/x.bin");
    vl::test::write_text(path, "xyz");
    {
        // Set before the child starts. The child reports through its exit code: 0 means two reads
        // and no cache hit.
        vl::test::ScopedEnv cache("VL_FILE_CACHE", "0");
        EXPECT_EXIT(
            {
                vl::set_game_root(root.path());
                vl::load(path);
                vl::load(path);
                const bool uncached = vl::byte_stats().cache_hits == 0 && vl::byte_stats().files == 2;
                fs::remove_all(root.path());
                std::exit(uncached ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
    {
        // With no workers, the prefetch without waiting leaves all counters at zero. The one that
        // waits still reads the file, and its three bytes end up in the store.
        vl::test::ScopedEnv threads("VL_THREADS", "0");
        EXPECT_EXIT(
            {
                vl::set_game_root(root.path());
                vl::prefetch_files({path}, false);
                const bool nothing = vl::byte_stats().files == 0 && vl::prefetch_kept_bytes() == 0;
                vl::prefetch_files({path}, true);
                const bool read = vl::byte_stats().files == 1 && vl::prefetch_kept_bytes() == 3;
                fs::remove_all(root.path());
                std::exit(vl::worker_count() == 0 && nothing && read ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(Gzip, RoundTripAndMultiMemberJoin) {
    Bytes big(300000);
    // A repeatable pattern that is not constant: index 1 gives 7919 / 32 = 247, index 2 gives 494,
    // which is 238 as a byte.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * 7919) >> 5);
    for (const Bytes& in : {bytes_of("hello"), big, Bytes{}}) {
        const Bytes gz = vl::gzip_bytes(in);
        // A gzip member has a header of at least 10 bytes and a trailer of 8, even when its
        // content is empty.
        ASSERT_GE(gz.size(), 18u);
        EXPECT_EQ(gz[0], 0x1F);
        EXPECT_EQ(vl::gunzip_if_needed(gz), in);
    }
    // The gzip format allows members to follow each other, and their contents are joined. The
    // counters treat the pair as one inflation whose input is the size of both.
    Bytes two = zlib_gzip(bytes_of("first "));
    const Bytes second = zlib_gzip(big);
    two.insert(two.end(), second.begin(), second.end());
    Bytes want = bytes_of("first ");
    want.insert(want.end(), big.begin(), big.end());
    const vl::ByteStats s0 = vl::byte_stats();
    EXPECT_EQ(vl::gunzip_if_needed(two), want);
    const vl::ByteStats s1 = vl::byte_stats();
    EXPECT_EQ(s1.gunzips - s0.gunzips, 1u);
    EXPECT_EQ(s1.gz_in - s0.gz_in, two.size());
    EXPECT_EQ(s1.gz_out - s0.gz_out, want.size());
}

TEST(Gzip, DamagedStreamsGiveEmptyResults) {
    const Bytes good = zlib_gzip(bytes_of(std::string(4000, 'z') + "tail"));
    Bytes zeros_after = good;
    zeros_after.insert(zeros_after.end(), 16, 0);
    Bytes garbage_after = good;
    garbage_after.push_back('!');
    Bytes flipped = good;
    // The last eight bytes are the CRC and then the size, four bytes each, so the sixth from the
    // end is the third byte of the CRC.
    flipped[flipped.size() - 6] ^= 0x40;  // inside the CRC
    Bytes wrong_size = good;
    // The size is stored low byte first, so the last byte is the highest. Flipping its lowest bit
    // turns 4004 into 16781220.
    wrong_size[wrong_size.size() - 1] ^= 1;  // the size field lies
    Bytes body_flip = good;
    // The header written here is 10 bytes long, so index 12 is the third byte of the compressed
    // data.
    body_flip[12] ^= 0xFF;
    const Bytes cases[] = {
        Bytes(good.begin(), good.end() - 1),       // truncated trailer
        Bytes(good.begin(), good.begin() + 12),    // truncated data
        Bytes{0x1F, 0x8B},                         // magic only
        zeros_after, garbage_after, flipped, wrong_size, body_flip,
    };
    const vl::ByteStats s0 = vl::byte_stats();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(vl::gunzip_if_needed(cases[i]).empty()) << "case " << i;
    // A failed inflation gives an empty result and is not counted.
    EXPECT_EQ(vl::byte_stats().gunzips, s0.gunzips);
}

TEST(Gzip, DataThatIsNotGzipPassesThroughUntouched) {
    const vl::ByteStats s0 = vl::byte_stats();
    // The third input shares only the first byte of the gzip mark; both bytes must match before
    // the data is treated as gzip.
    for (const Bytes& in : {Bytes{}, Bytes{0x1F}, Bytes{0x1F, 0x8C, 1, 2}, bytes_of("plain text")}) {
        Bytes copy = in;
        // Noted before the move. Moving a vector hands its buffer over, so the same address
        // afterwards proves that no copy was made. An empty vector need not own a buffer, hence
        // the exception below.
        const uint8_t* copy_data = copy.data();
        const Bytes out = vl::gunzip_if_needed(std::move(copy));
        EXPECT_EQ(out, in);
        if (!in.empty()) {
            EXPECT_EQ(out.data(), copy_data) << "moved, not copied";
        }
    }
    const vl::ByteStats s1 = vl::byte_stats();
    EXPECT_EQ(s1.gunzips, s0.gunzips);
    EXPECT_EQ(s1.gz_in, s0.gz_in);
}

TEST(Gzip, EachKeepsOrderOnBothPaths) {
    for (size_t member : {100u, 40000u}) {  // below and above the parallel threshold
        std::vector<Bytes> in, want;
        for (int i = 0; i < 9; ++i) {
            // Length and letter both differ from one item to the next, so results stored in the
            // wrong order cannot compare equal. Item 4 is left uncompressed and must come through
            // as it is.
            Bytes content(member + i, static_cast<uint8_t>('A' + i));
            want.push_back(content);
            in.push_back(i == 4 ? content : zlib_gzip(content));
        }
        // A damaged item gives an empty result in its own place and does not shift or spoil the
        // others.
        in.push_back(Bytes{0x1F, 0x8B, 0, 0});  // damaged
        want.push_back({});
        EXPECT_EQ(vl::gunzip_each(in), want) << member;
    }
    EXPECT_TRUE(vl::gunzip_each({}).empty());
}

// The IEEE value written out from its fields, independent of the bit manipulation under test.
float half_reference(uint16_t h) {
    // One sign bit, five exponent bits with a bias of 15 and ten fraction bits. For 0xC000 the
    // sign is 1, the exponent 16 and the fraction 0, which gives -(1.0 * 2) = -2. With exponent 0
    // there is no implied leading one, so 0x0001 is 2 to the power -24.
    const int sign = h >> 15, exp = (h >> 10) & 31, frac = h & 1023;
    float v;
    if (exp == 31)
        v = frac ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else if (exp == 0)
        v = std::ldexp(static_cast<float>(frac), -24);
    else
        v = std::ldexp(1.0f + static_cast<float>(frac) / 1024.0f, exp - 15);
    // Negation also sets the sign of zero and NaN, which the sign checks in the full sweep depend
    // on.
    return sign ? -v : v;
}

TEST(HalfToFloat, TableAndEveryValue) {
    EXPECT_EQ(vl::half_to_float(0x3C00), 1.0f);
    EXPECT_EQ(vl::half_to_float(0xC000), -2.0f);
    EXPECT_EQ(vl::half_to_float(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_EQ(vl::half_to_float(0x0001), std::ldexp(1.0f, -24));
    // Negative zero equals positive zero, so the sign bit has to be tested apart from the value.
    EXPECT_TRUE(std::signbit(vl::half_to_float(0x8000)) && vl::half_to_float(0x8000) == 0.0f);
    uint32_t nan_bits;
    const float nan = vl::half_to_float(0x7E01);
    // NaN is not equal even to itself, so its bits are compared. The fraction 0x201 moves up 13
    // places to 0x402000, and with the exponent bits 0x7F800000 this gives 0x7FC02000.
    std::memcpy(&nan_bits, &nan, 4);
    EXPECT_EQ(nan_bits, 0x7FC02000u) << "the fraction bits are carried over";
    // The counter is wider than the tested type, since a 16-bit one would wrap to 0 and the loop
    // would not end. The assertions stop at the first wrong value instead of reporting thousands.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float got = vl::half_to_float(static_cast<uint16_t>(h)), want = half_reference(static_cast<uint16_t>(h));
        if (std::isnan(want)) {
            ASSERT_TRUE(std::isnan(got)) << h;
            ASSERT_EQ(std::signbit(got), std::signbit(want)) << h;
        } else {
            ASSERT_EQ(got, want) << h;
            ASSERT_EQ(std::signbit(got), std::signbit(want)) << h;
        }
    }
}

}  // namespace
