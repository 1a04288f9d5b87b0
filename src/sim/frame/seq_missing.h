// vl::sim::SeqMissing: thrown when a race frame reaches module code that has no native counterpart; the logic
// client then hands the race to the logic host program. The only exception of the native race logic.
#pragma once

#include <stdexcept>
#include <string>

namespace vl::sim {

class SeqMissing : public std::runtime_error {
public:
    explicit SeqMissing(const std::string& part)
        : std::runtime_error("vl::sim::seq_exec: " + part + " is not native (and no DLL fallback)") {}
};

}  // namespace vl::sim
