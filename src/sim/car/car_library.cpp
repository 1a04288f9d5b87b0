/*
 * Turns rows of signed tune bytes into running-sum fractions and looks up the kind of a course
 * area; init must run first, as the member lookup gives 0 while no image is set.
 */
#include "sim/car/car_library.h"

#include "sim/frame/dll_image.h"
#include "sim/frame/numerics.h"

namespace vl::sim {

void CarLibrary::init(const DllImage& image) {
    dll = &image;
    const Obj img = image.base();
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < 3; ++i) {
            const uint32_t row = kTuneBytes + 80 * a + 25 * i;
            // The full total is needed before the running sum starts: a row beginning 1, 3 with
            // total 8 gives 0.125, 0.5.
            int32_t total = 0;
            for (int h = 0; h < 25; ++h) total += img.i8(row + h);
            int32_t sum = 0;
            for (int h = 0; h < 25; ++h) {
                sum += img.i8(row + h);
                table[a][i][h] = fp::div(static_cast<float>(sum), static_cast<float>(total));
            }
        }
    }
}

int32_t CarLibrary::area_course(Obj image, int32_t index) {
    if (!image || index < 0 || index >= kAreas) return 0;
    const Obj area = image.ptr(kAreaTable + 8 * index);
    return area ? area.i32(16) : 0;
}

int32_t CarLibrary::area_course(int32_t index) const { return dll ? area_course(dll->base(), index) : 0; }

}  // namespace vl::sim
