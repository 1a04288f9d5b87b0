#include "base/crash_record.h"

namespace vl {

CrashRire g_crash_rire;

}  // namespace vl
