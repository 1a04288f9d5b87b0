/*
 * Runs the kova_rire program for tests, prepares the logs and game folder it takes, and walks the
 * PE tables of a module file. One path runs it to completion through run_program; the other spawns
 * it on two pipes, where input goes out through write and output gathers in out_ for read_frames
 * and finish. The descriptors and the process id are -1 whenever there is nothing to close or
 * reap, which lets finish, the close calls and the destructor follow one another. The PE walkers
 * turn each RVA into a file offset through offset_of before they read it.
 */
#include "kova_util.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "fixtures/run_program.h"
#include "fixtures/trace_stream.h"
#include "standin_layout.h"

extern char** environ;

namespace vl::test {

std::string standin_dll() { return VL_STANDIN_DLL; }

namespace {

// Resolves the test binary through /proc/self/exe, so the result does not depend on the current
// folder. If the link cannot be read, the path is just the relative name kova_rire.
std::string program_path() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "kova_rire").string();
}

}  // namespace

RunResult run_kova_rire(const std::vector<std::string>& args, const std::string& cwd,
                        const std::vector<std::string>& env) {
    ProgramRun run;
    run.program = program_path();
    run.args = args;
    run.cwd = cwd;
    run.env_set = env;
    const ProgramOutcome o = run_program(run);
    RunResult r;
    // A program that did not start keeps the default status -1 with both texts empty.
    if (!o.started) return r;
    r.status = o.status;
    r.out = o.out;
    r.err = o.err;
    return r;
}

namespace {

// The pointers refer into the given strings, so that vector must outlive the result and stay
// unchanged. The closing null is the end mark that argv and envp need.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

// Any failure returns early with pid_ still -1, so started() tells the caller; each early return
// closes the pipe ends opened before it.
KovaProcess::KovaProcess(const std::vector<std::string>& args, const std::string& cwd,
                         const std::vector<std::string>& env) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that has gone shows as a failed write, as to the real parent
    const std::string program = program_path();
    std::vector<std::string> argv_s = {program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
    env_s.insert(env_s.end(), env.begin(), env.end());
    auto argv = c_strings(argv_s);
    auto envp = c_strings(env_s);
    err_path_ = err_dir_.file("stderr.txt");

    int in[2], out[2];
    // Close-on-exec keeps the test's own pipe ends out of every spawned child. A child holding a
    // write end of its own input would never see that input end. The dup2 copies made below lack
    // the flag and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so the error file is opened before the folder changes.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The child has its own copies now. Keeping out[1] open here would stop the output pipe from
    // ever reporting its end.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return;
    }
    pid_ = pid;
    in_ = in[1];
    out_fd_ = out[0];
}

KovaProcess::~KovaProcess() {
    // After finish the id is -1, so a child already reaped is neither signalled nor waited for
    // again.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close_input();
    close_output();
}

// A pipe may take only part of the bytes, so the loop goes on from where the last write stopped,
// and blocks while the pipe is full.
bool KovaProcess::write(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

bool KovaProcess::write_consumed(const std::string& bytes) {
    if (!write(bytes)) return false;
    for (int i = 0; i < 60000; ++i) {  // a generous limit: a child that stops reading fails the test
        int left = 0;
        // FIONREAD gives the bytes still unread in the pipe; zero means the child has taken them
        // all.
        if (ioctl(in_, FIONREAD, &left) != 0) return false;
        if (left == 0) return true;
        usleep(1000);
    }
    return false;
}

// Appends one chunk of up to 65536 bytes to out_. End of output, an error and 60 seconds of
// silence all give false, without telling them apart.
bool KovaProcess::read_more() {
    if (out_fd_ < 0) return false;
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return false;
    uint8_t buf[65536];
    const ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.insert(out_.end(), buf, buf + n);
    return true;
}

// The count runs from the start of the output, not from this call, since frames_ and scanned_
// persist. It can exceed the request when one chunk brings several frames.
size_t KovaProcess::read_frames(size_t count) {
    for (;;) {
        // Count the frame-end records among the whole records read so far.
        while (scanned_ + 12 <= out_.size()) {
            uint16_t kind;
            uint32_t len;
            std::memcpy(&kind, out_.data() + scanned_, 2);
            std::memcpy(&len, out_.data() + scanned_ + 8, 4);
            // A record is 12 header bytes plus its payload, and a partial one waits for more data.
            // With scanned_ at 8, 20 bytes read and a length of 4, nothing is left for the
            // payload, so the scan stops; at 24 bytes it moves on to 24.
            if (out_.size() - scanned_ - 12 < len) break;
            if (kind == 23) ++frames_;
            scanned_ += 12 + len;
        }
        if (frames_ >= count || !read_more()) return frames_;
    }
}

void KovaProcess::close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void KovaProcess::close_output() {
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
}

// Closing the input lets the child see its end. The output is drained before the wait, because a
// child blocked on a full pipe would never exit.
RunResult KovaProcess::finish() {
    RunResult r;
    close_input();
    while (read_more()) {
    }
    close_output();
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    r.out.assign(out_.begin(), out_.end());
    // Read after the wait, when the child has written all it will.
    r.err = read_text(err_path_).value_or("");
    return r;
}

std::string trace_log(const std::vector<LogRecord>& records) {
    std::vector<TraceRecord> list;
    for (const auto& r : records) list.push_back({r.kind, r.sub, r.frame, {r.payload.begin(), r.payload.end()}});
    const auto bytes = trace_bytes(list);
    return std::string(bytes.begin(), bytes.end());
}

std::string config_payload(size_t size) {
    std::string p(size, '\0');
    // Byte 0 is 3, byte 1 is 10 and byte 37 wraps to 6. The factor 7 is odd, so the pattern
    // repeats only after 256 bytes.
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    // Pointer fields of the record: clear them (no stale blobs) unless a test sets them.
    for (size_t off : {72u, 80u, 88u, 96u, 104u, 760u, 816u, 832u, 864u, 880u, 912u, 928u, 960u, 976u})
        if (off + 8 <= size) std::memset(p.data() + off, 0, 8);
    return p;
}

std::string script_config(uint32_t flags, uint32_t sampling_len, uint32_t run_len, uint32_t habit_len,
                          uint32_t side) {
    std::string p(1128, '\0');
    // Value-initialised, so script fields not set below stay zero.
    StandinScript script{};
    script.magic = STANDIN_SCRIPT_MAGIC;
    script.flags = flags;
    script.sampling_len = sampling_len;
    script.run_len = run_len;
    script.habit_len = habit_len;
    script.side = side;
    std::memcpy(p.data() + STANDIN_SCRIPT_OFF, &script, sizeof script);
    return p;
}

// The caller must keep off + 4 within the record; nothing is checked here.
void put_i32(std::string& record, size_t off, int32_t v) { std::memcpy(record.data() + off, &v, 4); }

KovaGame::KovaGame() {
    game = tmp.file("K4X20JPA07");
    dll = game + "/Jz6Kova_Release_IDL0.dll";
    work = tmp.file("work");
    config = tmp.file("config.bin");
    if (!standin_dll().empty()) {
        auto bytes = read_text(standin_dll());
        if (!bytes) throw std::runtime_error("stand-in module missing: " + standin_dll());
        write_text(dll, *bytes);
    }
    write_text(game + "/data/Kova/ytConfigStorySeries.txt", "series 1\r\n");
    // The explicit length keeps the leading zero byte, which would otherwise end the text at once.
    write_text(game + "/data/Kova/sub/deeper/blob.bin", std::string("\0\1\2\3", 4));
    write_text(game + "/data/Kova/.hidden", "dot file");
    write_text(config, trace_log({{2, 0, 0, std::string(24, '\0')}, {1, 0, 0, config_payload()}}));
}

PeBytes PeBytes::read(const std::string& path) {
    auto b = read_text(path);
    if (!b) throw std::runtime_error("cannot read " + path);
    return PeBytes(*b);
}

void PeBytes::write(const std::string& path) const { write_text(path, bytes_); }

// Section headers are 40 bytes each. With a section at 0x1000, raw size 0x200 and raw data at
// 0x400, RVA 0x1010 gives 0x410, while 0x1200 lies past the raw data and throws if no other
// section holds it.
size_t PeBytes::offset_of(uint32_t rva) const {
    const size_t t = section_table();
    for (int i = 0; i < section_count(); ++i) {
        const size_t s = t + 40u * i;
        const uint32_t va = get<uint32_t>(s + 12);
        const uint32_t raw = get<uint32_t>(s + 16);
        if (rva >= va && rva < va + raw) return get<uint32_t>(s + 20) + (rva - va);
    }
    throw std::runtime_error("RVA outside the file's sections");
}

std::vector<PeBytes::Import> PeBytes::imports() const {
    std::vector<Import> list;
    // Import descriptors are 20 bytes each; one whose name field is zero ends the list.
    for (uint32_t d = get<uint32_t>(pe() + 144);; d += 20) {
        const size_t o = offset_of(d);
        if (get<uint32_t>(o + 12) == 0) break;
        const std::string dll = text_at(get<uint32_t>(o + 12));
        const uint32_t lookup = get<uint32_t>(o);
        const uint32_t slots = get<uint32_t>(o + 16);
        for (uint32_t k = 0;; ++k) {
            const uint64_t e = get<uint64_t>(offset_of(lookup + 8 * k));
            if (e == 0) break;
            const auto name_rva = static_cast<uint32_t>(e);
            // The name follows a 2-byte hint. Entry k has the same index in both tables: with
            // tables at 0x3000 and 0x3100, entry 2 is at 0x3010 and 0x3110.
            list.push_back({dll, text_at(name_rva + 2), lookup + 8 * k, slots + 8 * k, name_rva});
        }
    }
    return list;
}

std::vector<uint32_t> PeBytes::dir64_rvas() const {
    std::vector<uint32_t> rvas;
    const uint32_t size = get<uint32_t>(pe() + 180);
    const size_t base = reloc_offset();
    for (uint32_t off = 0; off < size;) {
        const uint32_t page = get<uint32_t>(base + off);
        const uint32_t block = get<uint32_t>(base + off + 4);
        // Entries are 2 bytes after an 8-byte block header, so a 12-byte block holds two.
        for (uint32_t k = 0; k + 8 + 2 <= block; k += 2) {
            const uint16_t e = get<uint16_t>(base + off + 8 + k);
            // The top four bits are the type, and 10 is DIR64; other types, such as padding, are
            // skipped. On page 0x2000, entry 0xA018 gives 0x2018.
            if ((e >> 12) == 10) rvas.push_back(page + (e & 0xFFF));
        }
        off += block;
    }
    return rvas;
}

// Scans the name table in order and returns where the text itself lies, so a caller can patch it
// in place; an absent name throws.
size_t PeBytes::export_name_offset(const std::string& name) const {
    const size_t d = offset_of(get<uint32_t>(pe() + 136));
    const uint32_t n = get<uint32_t>(d + 24);
    const uint32_t names = get<uint32_t>(d + 32);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t rva = get<uint32_t>(offset_of(names + 4 * i));
        if (text_at(rva) == name) return offset_of(rva);
    }
    throw std::runtime_error("no export " + name);
}

}  // namespace vl::test
