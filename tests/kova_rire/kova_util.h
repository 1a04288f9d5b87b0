// Helpers of the kova_rire tests: start the real program, build a game folder around the stand-in logic
// module, write trace logs, and read or patch the module file's PE structures.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"

namespace vl::test {

// The stand-in module; empty when mingw-w64 was missing at build time.
std::string standin_dll();
#define VL_NEED_STANDIN()                                                      \
    do {                                                                        \
        if (::vl::test::standin_dll().empty()) GTEST_SKIP() << "no mingw-w64"; \
    } while (0)

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};
// Runs the kova_rire next to the test binary with the arguments, in `cwd` when given, with extra
// environment entries ("NAME=value"); standard input is empty.
RunResult run_kova_rire(const std::vector<std::string>& args, const std::string& cwd = "",
                        const std::vector<std::string>& env = {});

// kova_rire driven step by step, as its parent drives it: standard input and output on pipes, standard
// error into a file. The destructor kills and reaps a child that is still running.
class KovaProcess {
public:
    KovaProcess(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = {});
    ~KovaProcess();
    KovaProcess(const KovaProcess&) = delete;
    KovaProcess& operator=(const KovaProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Writes bytes to the child's input; false when the pipe is gone.
    bool write(const std::string& bytes);
    // Writes bytes and waits until the child has read every one of them, so that the next write arrives
    // in a read of its own.
    bool write_consumed(const std::string& bytes);
    // Reads the child's output until it holds `count` frame-end records (or the output ends); the number
    // it holds.
    size_t read_frames(size_t count);
    void close_input();
    void close_output();  // the parent stops reading
    // Closes the input, reads the output to its end and waits for the exit status.
    RunResult finish();

    // Everything read from the child's output so far.
    const std::vector<uint8_t>& out() const { return out_; }
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int in_ = -1;
    int out_fd_ = -1;
    std::vector<uint8_t> out_;
    size_t frames_ = 0;
    size_t scanned_ = 8;  // parse position in out_
    std::string err_path_;
    TempDir err_dir_;
    bool read_more();
};

// A trace log (built with the trace fixtures' writer) from records with text payloads.
struct LogRecord {
    uint16_t kind;
    uint16_t sub;
    uint32_t frame;
    std::string payload;
};
std::string trace_log(const std::vector<LogRecord>& records);
// A configuration record of `size` bytes with a recognisable pattern.
std::string config_payload(size_t size = 1128);
// A zeroed configuration record carrying a stand-in script (see standin_layout.h).
std::string script_config(uint32_t flags = 0, uint32_t sampling_len = 0, uint32_t run_len = 0,
                          uint32_t habit_len = 0, uint32_t side = 0);
// A little-endian number of `bytes` bytes.
inline uint64_t le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | p[i];
    return v;
}
// Writes a 32-bit field into a record.
void put_i32(std::string& record, size_t off, int32_t v);

// A game folder with the stand-in module and a data/Kova tree, a work folder path beside it and a
// configuration log.
struct KovaGame {
    KovaGame();
    TempDir tmp;
    std::string game;    // <tmp>/K4X20JPA07
    std::string dll;     // <game>/Jz6Kova_Release_IDL0.dll
    std::string work;    // <tmp>/work (not created)
    std::string config;  // <tmp>/config.bin
    std::vector<std::string> args() const { return {dll, work, config}; }
};

// Byte-level access to a PE32+ file, for checks and for making damaged variants.
class PeBytes {
public:
    explicit PeBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    static PeBytes read(const std::string& path);
    void write(const std::string& path) const;

    template <class T>
    T get(size_t off) const {
        T v;
        std::memcpy(&v, bytes_.data() + off, sizeof v);
        return v;
    }
    template <class T>
    void put(size_t off, T v) {
        std::memcpy(bytes_.data() + off, &v, sizeof v);
    }
    std::string& bytes() { return bytes_; }
    const std::string& bytes() const { return bytes_; }

    uint32_t pe() const { return get<uint32_t>(60); }
    uint64_t image_base() const { return get<uint64_t>(pe() + 48); }
    size_t section_table() const { return pe() + 24 + get<uint16_t>(pe() + 20); }
    int section_count() const { return get<uint16_t>(pe() + 6); }
    // The file offset of an RVA inside a section's raw data.
    size_t offset_of(uint32_t rva) const;
    // The text at an RVA.
    std::string text_at(uint32_t rva) const { return std::string(bytes_.c_str() + offset_of(rva)); }

    struct Import {
        std::string dll;
        std::string name;
        uint32_t lookup_rva;  // the entry of the name table
        uint32_t slot_rva;    // the address slot the loader fills
        uint32_t name_rva;    // the hint/name entry
    };
    std::vector<Import> imports() const;
    // RVAs of the DIR64 entries, and the file offset of the first block's header.
    std::vector<uint32_t> dir64_rvas() const;
    size_t reloc_offset() const { return offset_of(get<uint32_t>(pe() + 176)); }
    // The file offset of an export's name text.
    size_t export_name_offset(const std::string& name) const;

private:
    std::string bytes_;
};

}  // namespace vl::test
