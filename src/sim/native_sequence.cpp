/*
 * Loads the module into a fresh state; the previous state is dropped first, even when the load
 * then fails.
 */
#include "sim/native_sequence.h"

namespace vl::sim {

Sequence::~Sequence() = default;

bool NativeSequence::load(const std::string& path, std::string* error) {
    state_.reset();
    state_ = std::make_unique<State>();
    running_ = false;
    frame_ = 0;
    const bool ok = state_->dll.load(path, &error_);
    // Skipped when the caller passed error_ itself.
    if (!ok && error && error != &error_) *error = error_;
    return ok;
}

}  // namespace vl::sim
