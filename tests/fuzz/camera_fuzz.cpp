// libFuzzer target: the camera file of a still picture. Any text is read without fault; a file taken as
// read has the view, projection and eye it needs.
#include <string>

#include "app/camera_file.h"
#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vl::CameraValues values;
    vl::Lighting lighting;
    double frame = -1;
    const bool read = vl::apply_camera_text(text, values, lighting, frame, false);
    if (read != values.read) vl::test::fuzz_broken("camera", "the answer and the read mark differ");
    if (read) {
        const vl::CameraLines lines = vl::camera_lines(text);
        if (lines.at("view").size() != 16 || lines.at("proj").size() != 16 || lines.at("eye").size() < 3)
            vl::test::fuzz_broken("camera", "a file taken without its view, projection and eye");
    }
    return 0;
}
