// The menu movies' decoder against the system's ffmpeg and a movie made at test time whose frames tell
// their own number: probing, frames served in order and after seeks, the restart rules, the movie's end,
// a path with a quote and spaces, and how the decoder program is found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "data/folders.h"
#include "data/video_decoder.h"
#include "fixtures/fake_game.h"
#include "fixtures/movie_file.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

int red_of(const std::vector<uint8_t>* f) { return f && !f->empty() ? (*f)[0] : -1; }

class VideoDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        movie = dir->file("it's a movie.mkv");  // a quote and spaces reach the decoder intact
        error = test::make_counting_movie(movie, kFrames, 32, 24, 30);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(error, "");
        ASSERT_FALSE(VideoDecoder::ffmpeg().empty()) << "no ffmpeg found (make deps installs it)";
    }

    static constexpr int kFrames = 150;
    static test::TempDir* dir;
    static std::string movie, error;
};

test::TempDir* VideoDecoderTest::dir = nullptr;
std::string VideoDecoderTest::movie, VideoDecoderTest::error;

TEST_F(VideoDecoderTest, ProbesTheMovie) {
    VideoDecoder d;
    ASSERT_TRUE(d.open(movie));
    EXPECT_EQ(d.width, 32);
    EXPECT_EQ(d.height, 24);
    EXPECT_EQ(d.samples, kFrames);
    EXPECT_DOUBLE_EQ(d.rate, 30);
    EXPECT_EQ(d.frame_bytes, 32u * 24 * 4);
    EXPECT_EQ(d.starts, 0);  // no decoding before a frame is asked for
    EXPECT_FALSE(d.open(dir->file("missing.avi")));
    EXPECT_FALSE(d.is_open());
    EXPECT_EQ(d.frame(0), nullptr);
}

TEST_F(VideoDecoderTest, FramesInOrderComeFromOneRun) {
    VideoDecoder d;
    ASSERT_TRUE(d.open(movie));
    for (int n = 0; n < 40; ++n) {
        const auto* f = d.frame(n);
        ASSERT_NE(f, nullptr) << n;
        ASSERT_EQ(f->size(), d.frame_bytes);
        EXPECT_EQ(red_of(f), test::counting_red(n)) << n;
        EXPECT_EQ((*f)[1], 128);
        EXPECT_EQ((*f)[3], 255);
    }
    EXPECT_EQ(d.starts, 1);
    EXPECT_EQ(std::count(d.last_command.begin(), d.last_command.end(), "-ss"), 0);  // frame 0: no seek
    // The same frame again: the same pixels at once.
    const auto* again = d.frame(39);
    EXPECT_EQ(again, d.frame(39));
    // A small jump ahead drops frames; it does not restart.
    EXPECT_EQ(red_of(d.frame(45)), test::counting_red(45));
    EXPECT_EQ(d.starts, 1);
}

TEST_F(VideoDecoderTest, FarJumpsAndJumpsBackSeek) {
    VideoDecoder d;
    ASSERT_TRUE(d.open(movie));
    // Frame 100 first: started with a seek half a frame before it.
    EXPECT_EQ(red_of(d.frame(100)), test::counting_red(100));
    EXPECT_EQ(d.starts, 1);
    const auto ss = std::find(d.last_command.begin(), d.last_command.end(), "-ss");
    ASSERT_NE(ss, d.last_command.end());
    EXPECT_EQ(*(ss + 1), "3.316667");  // (100 - 0.5) / 30
    // Back: a restart.
    EXPECT_EQ(red_of(d.frame(10)), test::counting_red(10));
    EXPECT_EQ(d.starts, 2);
    // More than two seconds of frames ahead: a restart; the frame after that: none.
    EXPECT_EQ(red_of(d.frame(10 + 90)), test::counting_red(100));
    EXPECT_EQ(d.starts, 3);
    EXPECT_EQ(red_of(d.frame(101)), test::counting_red(101));
    EXPECT_EQ(d.starts, 3);
}

TEST_F(VideoDecoderTest, TheEndKeepsTheLastFrameAndRequestsAreClamped) {
    VideoDecoder d;
    ASSERT_TRUE(d.open(movie));
    d.prefetch(kFrames - 3);
    EXPECT_EQ(d.starts, 1);
    d.prefetch(0);  // a reader runs already
    EXPECT_EQ(d.starts, 1);
    EXPECT_EQ(red_of(d.frame(kFrames + 50)), test::counting_red(kFrames - 1));
    EXPECT_EQ(red_of(d.frame(-4)), test::counting_red(0));
    // Stop keeps the movie and its last frame; close forgets both.
    d.stop();
    EXPECT_TRUE(d.is_open());
    EXPECT_EQ(red_of(d.frame(0)), test::counting_red(0));
    d.close();
    EXPECT_EQ(d.samples, 0);
    EXPECT_EQ(d.path, "");
    EXPECT_EQ(d.frame(0), nullptr);
}

// The pipes this process holds now: descriptor and its link text ("pipe:[inode]").
std::map<int, std::string> open_pipes() {
    std::map<int, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string link = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && link.rfind("pipe:", 0) == 0) out[std::atoi(entry.path().filename().c_str())] = link;
    }
    return out;
}

// The one pipe that is open now and was not in `before`: the decoder's end.
std::pair<int, std::string> new_pipe(const std::map<int, std::string>& before) {
    std::pair<int, std::string> found{-1, ""};
    for (const auto& [fd, link] : open_pipes())
        if (!before.count(fd) || before.at(fd) != link) found = {fd, link};
    return found;
}

TEST_F(VideoDecoderTest, TheDecodersPipeStaysOutOfLaterChildren) {
    VideoDecoder d;
    ASSERT_TRUE(d.open(movie));
    const auto before = open_pipes();
    ASSERT_EQ(red_of(d.frame(0)), test::counting_red(0));  // the decoder runs and its pipe is open
    const auto [fd, pipe] = new_pipe(before);
    ASSERT_GE(fd, 0) << "no pipe of the decoder found";
    // A child started now lists the descriptors it was given.
    std::FILE* child = ::popen("ls -l /proc/self/fd", "r");
    ASSERT_NE(child, nullptr);
    std::string listing;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;) listing.append(buffer, n);
    ::pclose(child);
    EXPECT_NE(listing.find("pipe:"), std::string::npos) << "the listing's own pipe shows\n" << listing;
    EXPECT_EQ(listing.find(pipe), std::string::npos) << pipe << " was handed to the child\n" << listing;
}

void on_signal(int) {}

// The thread of this process that sits in read() on `fd`, as /proc shows it; 0 when none does (yet).
pid_t reader_in_read(int fd) {
    char want[32];
    std::snprintf(want, sizeof want, "0 0x%x ", fd);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string call = test::read_text(task.path().string() + "/syscall").value_or("");
        if (call.rfind(want, 0) == 0) return pid_t(std::atoi(task.path().filename().c_str()));
    }
    return 0;
}

TEST_F(VideoDecoderTest, AnInterruptedReadDoesNotEndTheMovie) {
    // The decoder reads the movie from a named pipe that the test fills: until the movie comes, the reader
    // waits in read() for frames; a signal lands there, then the movie follows.
    const std::string bytes = test::read_text(movie).value_or("");
    ASSERT_GT(bytes.size(), 1000u);
    test::TempDir fifo_dir;
    const std::string fifo = fifo_dir.file("movie.mkv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction action {};
    action.sa_handler = on_signal;  // no SA_RESTART: the read comes back with EINTR
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

    VideoDecoder d;
    ASSERT_TRUE(d.open(movie));
    d.path = fifo;
    std::atomic<bool> go{false}, quit{false};
    std::thread feeder([&] {
        int out = -1;
        while (out < 0 && !quit) {  // not blocking: a decoder that never opens the pipe ends no test
            out = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (out < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (out < 0) return;
        ::fcntl(out, F_SETFL, 0);
        while (!go && !quit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (size_t done = 0; !quit && done < bytes.size();) {
            const ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(out);
    });
    const auto before = open_pipes();
    d.prefetch(0);
    const int fd = new_pipe(before).first;
    pid_t reader = 0;
    for (int i = 0; i < 12000 && fd >= 0 && !(reader = reader_in_read(fd)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (reader) ::syscall(SYS_tgkill, ::getpid(), reader, SIGUSR1);
    go = true;
    const int red = reader ? red_of(d.frame(40)) : -1;
    quit = true;
    d.close();
    feeder.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    ASSERT_GE(fd, 0) << "no pipe of the decoder found";
    ASSERT_NE(reader, 0) << "the reader never waited in read()";
    EXPECT_EQ(red, test::counting_red(40)) << "the movie went on after the signal";
}

// Children of this process running `name`, zombies included (a child that was reaped is gone).
int children_named(const std::string& name) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = test::read_text(e.path().string() + "/stat").value_or("");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1 && ppid == ::getpid() &&
            stat.compare(open + 1, close - open - 1, name) == 0)
            ++n;
    }
    return n;
}

// A probe and a decoder of the test's own, as programs beside each other.
struct ScriptedDecoder {
    ScriptedDecoder(const std::string& probe, const std::string& decoder) {
        test::write_text(dir.file("ffprobe"), "#!/bin/sh\n" + probe + "\n");
        test::write_text(program, "#!/bin/sh\n" + decoder + "\n");
        chmod(dir.file("ffprobe").c_str(), 0755);
        chmod(program.c_str(), 0755);
        test::write_text(movie, "not read");
    }
    test::TempDir dir;
    std::string program = dir.file("ffmpeg"), movie = dir.file("movie.wmv");
};

// A probe or a decoder that answers nothing (alive, writing nothing) is waited for a bounded time and then
// stopped: the movie opens as none, or ends at what it gave (nothing here) and is asked for no more; nothing of
// it is left running.
TEST(VideoDecoderStall, AProbeOrADecoderThatAnswersNothingIsStopped) {
    {
        ScriptedDecoder s("exec sleep 600", "exit 1");
        VideoDecoder d;
        d.program = s.program;
        d.probe_seconds = 0.3;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(d.open(s.movie));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("the probe gave no answer in 0.3 s: it is stopped"), std::string::npos) << log;
        EXPECT_EQ(children_named("sleep"), 0);
    }
    {
        ScriptedDecoder s("echo 32,24,30/1,10", "exec sleep 600");
        VideoDecoder d;
        d.program = s.program;
        d.stall_seconds = 0.3;
        ASSERT_TRUE(d.open(s.movie));
        d.prefetch(0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(d.frame(0), nullptr);
        EXPECT_EQ(d.frame(1), nullptr);  // at once: the movie has ended
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("the decoder gave no frame for 0.3 s: the movie ends there"), std::string::npos) << log;
        EXPECT_EQ(log.find("the decoder gave no frame", log.find("gave no frame") + 1), std::string::npos)
            << "said once\n" << log;
        d.close();
        EXPECT_EQ(children_named("sleep"), 0);
    }
    {  // A decoder that writes nothing once its movie is left (stopped mid-frame) is not waited for.
        ScriptedDecoder s("echo 32,24,30/1,10", "exec sleep 600");
        VideoDecoder d;
        d.program = s.program;
        ASSERT_TRUE(d.open(s.movie));
        d.prefetch(0);
        d.close();
        EXPECT_EQ(children_named("sleep"), 0);
    }
}

TEST(VideoDecoderProgram, IsFoundBySettingOrSearch) {
    test::TempDir dir;
    const std::string fake = dir.file("ffmpeg");
    test::write_text(fake, "");
    chmod(fake.c_str(), 0755);
    {
        test::ScopedEnv env("VL_FFMPEG", "none");
        EXPECT_EQ(video_decoder_program(), "");
    }
    {
        test::ScopedEnv env("VL_FFMPEG", "off");
        EXPECT_EQ(video_decoder_program(), "");
    }
    {
        test::ScopedEnv env("VL_FFMPEG", dir.file("nothing"));
        EXPECT_EQ(video_decoder_program(), "");  // named but not there: no search
    }
    {
        test::ScopedEnv env("VL_FFMPEG", dir.path());
        EXPECT_EQ(video_decoder_program(), "");  // a folder is not a program
    }
    {
        test::ScopedEnv env("VL_FFMPEG", std::nullopt);
        test::ScopedEnv path("PATH", "::" + dir.path() + ":/usr/bin");
        EXPECT_EQ(video_decoder_program(), fake);  // PATH's folders first
    }
}

TEST(VideoDecoderProgram, MoviePathsByNumber) {
    test::FakeGame game;
    set_game_root(game.root());
    EXPECT_EQ(movie_path(-1), "");
    EXPECT_EQ(movie_path(4), "");
    EXPECT_EQ(movie_path(0), game.root() + "/data_jp/movie/w5_d00.wmv");
    EXPECT_EQ(movie_path(3), game.root() + "/data_jp/movie/w5_t02.wmv");
}

}  // namespace
}  // namespace vl
