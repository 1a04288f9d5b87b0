#include "kova_util.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace vl::test {

std::string standin_dll() { return VL_STANDIN_DLL; }

namespace {

std::string program_path() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "kova_rire").string();
}

void put_u16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void put_u32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

RunResult run_kova_rire(const std::vector<std::string>& args, const std::string& cwd,
                        const std::vector<std::string>& env) {
    RunResult r;
    const std::string program = program_path();
    std::vector<std::string> argv_s = {program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
    env_s.insert(env_s.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (poll(fds, 2, 60000) <= 0) break;  // a generous limit: a hung child fails the test, not the suite
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) {
            kill(pid, SIGKILL);
            close(f.fd);
        }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string trace_log(const std::vector<TraceRecord>& records) {
    std::string s = "KOVA";
    put_u32(s, 1);
    for (const auto& r : records) {
        put_u16(s, r.kind);
        put_u16(s, r.sub);
        put_u32(s, r.frame);
        put_u32(s, static_cast<uint32_t>(r.payload.size()));
        s += r.payload;
    }
    return s;
}

std::string config_payload(size_t size) {
    std::string p(size, '\0');
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    // Pointer fields of the record: clear them (no stale blobs) unless a test sets them.
    for (size_t off : {72u, 80u, 88u, 96u, 104u, 760u, 816u, 832u, 864u, 880u, 912u, 928u, 960u, 976u})
        if (off + 8 <= size) std::memset(p.data() + off, 0, 8);
    return p;
}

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
        for (uint32_t k = 0; k + 8 + 2 <= block; k += 2) {
            const uint16_t e = get<uint16_t>(base + off + 8 + k);
            if ((e >> 12) == 10) rvas.push_back(page + (e & 0xFFF));
        }
        off += block;
    }
    return rvas;
}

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
