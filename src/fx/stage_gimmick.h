// A set of animated stage gimmicks of one kind (0, 1 or 2). Only the type so far: loading and animating
// them comes with the rest of the effects subsystem, and until then a stage has none.
#pragma once

#include <cstdint>

namespace vl {

class StageGimmick {
public:
    explicit StageGimmick(int32_t kind = 0) : kind(kind) {}
    int32_t kind;
};

}  // namespace vl
