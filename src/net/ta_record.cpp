/*
 * Builds the record on the first call and returns that same object afterwards.
 */
#include "net/ta_record.h"

namespace vl {

NetTaRecord& net_ta() {
    static NetTaRecord g_ta;
    return g_ta;
}

}  // namespace vl
