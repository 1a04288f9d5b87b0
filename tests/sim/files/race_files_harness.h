// A bare module image for the race-file tests: the image as one zeroed block of the module's size with a race
// heap and a bound World; course areas (id, name) in the area table, ramp names in the ramp table, a player
// car and a sampling block made as Init makes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/files/trail_file.h"
#include "sim/frame/globals.h"
#include "sim/frame/obj.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"

namespace race_files_test {

using vl::sim::Obj;

struct RaceImage {
    static constexpr size_t kImageSize = 0x2A0000;
    std::vector<uint64_t> mem = std::vector<uint64_t>(kImageSize / 8);
    vl::sim::SimHeap heap;
    vl::sim::World world;
    Obj img;

    RaceImage() {
        img = Obj(static_cast<void*>(mem.data()));
        img.set_f32(vl::sim::rva::kFrameTime, 1.0f / 60.0f);
        img.set_f32(vl::sim::rva::kFrameRate, 60.0f);
        img.set_f32(vl::sim::rva::kTimeScale, 1.0f);
        world.alloc = vl::sim::SimHeap::alloc_fn;
        world.alloc_user = &heap;
        world.bind(img);
    }
    Obj alloc(uint64_t n) { return Obj(heap.alloc(n)); }
    Obj text(const std::string& s) {
        const Obj t = alloc(s.size() + 1);
        std::memcpy(t.data(), s.c_str(), s.size() + 1);
        return t;
    }
    // An area object with its id at +0 and its name at +8, entered in the area table at its id.
    Obj area(int id, const std::string& name) {
        const Obj a = alloc(0x100);
        a.set_i32(0, id);
        a.set_ptr(8, text(name));
        img.set_ptr(vl::sim::kAreaTableRva + 8 * id, a);
        return a;
    }
    void ramp(int index, const std::string& name) { img.set_ptr(vl::sim::kRampTableRva + 32 * index, text(name)); }
    Obj player() {
        const Obj c = alloc(3624);
        img.set_ptr(vl::sim::rva::kPlayerCar, c);
        return c;
    }
    // The sampling block as Init makes it: capacity records, interval 3, area list derived from the records.
    Obj sampling(int capacity, int ramp = 0, uint32_t seed = 0) {
        namespace bf = vl::sim::sampling_f;
        const Obj b = alloc(bf::kSize);
        b.set_ptr(bf::kName, text("data/Kova/ytSamplingTempFile.trail"));
        b.set_ptr(bf::kRecords, vl::sim::trail_records(world, capacity));
        b.set_i32(bf::kCapacity, capacity);
        b.set_i32(bf::kRamp, ramp);
        b.set_u32(bf::kSeed, seed);
        b.set_i32(bf::kInterval, 3);
        b.set_i32(bf::kFileInterval, 3);
        b.set_u8(bf::kDerived, 1);
        b.set_i32(bf::kPending + 24, 4);
        b.set_f32(bf::kPending + 36, 1.0f);
        img.set_ptr(vl::sim::kSamplingRva, b);
        return b;
    }
};

}  // namespace race_files_test
