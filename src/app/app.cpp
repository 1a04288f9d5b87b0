#include "app/app.h"

namespace vl {

App G;

}  // namespace vl
