// Ownership of GPU objects by recorders rather than one by one. While an arena is open (one per race, one
// per menu screen) and parts are recording, every buffer, image and view that the GPU layer makes anywhere
// in the program is recorded by id (through the layer's creation hooks); releasing the recorder destroys
// what it recorded that is still alive. A GpuKeep scope suspends recording for objects that must outlive
// the current recorders (objects made ahead of need); whoever takes such an object into use hands it to
// the recorders of that moment with gpu_adopt. Render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl {

// Kinds of recorded objects.
constexpr int kGpuBuffer = 0;
constexpr int kGpuImage = 1;
constexpr int kGpuView = 5;

using GpuRecord = std::vector<std::pair<int32_t, uint32_t>>;  // (kind, id) in creation order

// At most one arena is open at a time. An arena (or part) that is destroyed while recording stops
// recording first, so the hooks never write into a dead recorder; it does not destroy its objects.
class GpuArena {
public:
    GpuArena() = default;
    ~GpuArena();
    GpuArena(const GpuArena&) = delete;
    GpuArena& operator=(const GpuArena&) = delete;

    // Becomes the open arena. Another open arena stops recording (it keeps its list), with one log line.
    void open();
    void close();
    bool is_open() const;
    // Closes, destroys the recorded objects still alive (views, then images, then buffers, newest first)
    // and empties the list; the number destroyed.
    unsigned release();
    void record(int kind, uint32_t id) { objects.emplace_back(kind, id); }

    GpuRecord objects;
};

// A recorder nested in whatever else records: parts form a stack, and an object made while several parts
// record is recorded by each of them (and by the open arena).
class GpuPart {
public:
    GpuPart() = default;
    ~GpuPart();
    GpuPart(const GpuPart&) = delete;
    GpuPart& operator=(const GpuPart&) = delete;

    void begin();
    // Removes the topmost occurrence of this part from the stack; nothing when it is not there.
    void end();
    bool is_recording() const;
    unsigned release();
    void record(int kind, uint32_t id) { objects.emplace_back(kind, id); }

    GpuRecord objects;
};

// Recording is off while any keep scope lives.
class GpuKeep {
public:
    GpuKeep();
    ~GpuKeep();
    GpuKeep(const GpuKeep&) = delete;
    GpuKeep& operator=(const GpuKeep&) = delete;
};

// Records an object made while recording was off into the open arena and every recording part (oldest
// first); nothing for id 0 or while a keep scope lives.
void gpu_adopt(int kind, uint32_t id);

// Destroys the objects of the list that are still alive (views, then images, then buffers, each newest
// first), empties it and returns the number destroyed.
unsigned gpu_destroy_alive(GpuRecord& objects);

// A part with several holders that gives back its GPU objects when the last one lets go (nothing to give
// back once the GPU layer is gone: its objects went with it).
std::shared_ptr<GpuPart> make_shared_part();

// Live objects of the GPU layer; all zero before it is set up.
struct GpuCounts {
    int buffers = 0, images = 0, samplers = 0, shaders = 0, pipelines = 0, views = 0;
    // "buffers %d, images %d, views %d, samplers %d, shaders %d, pipelines %d"
    std::string text() const;
};
GpuCounts gpu_counts();
// The objects of a recorder's list that are still alive (buffers, images and views; the rest stay 0).
GpuCounts gpu_alive_of(const GpuRecord& objects);

}  // namespace vl
