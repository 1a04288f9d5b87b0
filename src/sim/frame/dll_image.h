// The module image: the game's logic module file (a PE32+ x64 DLL, only read, never run) laid out at its RVAs
// in one buffer of SizeOfImage bytes and relocated to that buffer's own address, so that every pointer in the
// module's data points into the buffer. The race state of the native logic lives in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/frame/obj.h"

namespace vl::sim {

class DllImage {
public:
    // The largest SizeOfImage accepted.
    static constexpr uint32_t kMaxImageSize = 0x4000000;

    // Fills the image from the file. On failure the bytes are empty and the message is copied into *error
    // (when given): "cannot open <path>", "<path>: not a PE file", ": no PE signature", ": not PE32+",
    // ": bad SizeOfImage", ": section out of range".
    bool load(const std::string& path, std::string* error);
    // The same from file bytes already in memory; path only names the file in messages.
    bool load_bytes(const std::vector<uint8_t>& file, const std::string& path, std::string* error);
    bool load_bytes(const uint8_t* file, size_t file_size, const std::string& path, std::string* error);

    uint8_t* bytes() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Obj base() const { return Obj(static_cast<void*>(bytes_.get())); }
    // The ImageBase field of the file: the address the module was linked for.
    uint64_t image_base() const { return image_base_; }

private:
    // The last buffer let go is kept for the next image of its size: races one after another pay no fresh pages.
    struct Free {
        Free() : bytes(0) {}
        explicit Free(size_t n) : bytes(n) {}
        size_t bytes;
        void operator()(uint8_t* p) const;
    };
    void clear();

    std::unique_ptr<uint8_t, Free> bytes_;
    size_t size_ = 0;
    uint64_t image_base_ = 0;
};

}  // namespace vl::sim
