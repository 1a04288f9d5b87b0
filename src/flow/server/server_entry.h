// The two server operations that change who the card is at the server: car entry (a newly made car
// registered for the user) and data transfer (an older card's data moved to this card, then read whole).
// Each returns a small status record that its screen polls while the request runs through the queue.
#pragma once

#include <cstdint>
#include <memory>

namespace vl {

struct FlowContext;

struct NetCarEntry {
    bool done = false;
    int error = 0;  // 0 success, 3 no answer, 13 refused
};

struct NetTransfer {
    bool done = false;
    bool ok = false;
    int error = 0;  // 0, the server's error code, -1 no answer, -2 the user was not ready in time
    uint32_t user = 0;
};

// Empty when the server is off, no card is in or car_index names no card car.
std::shared_ptr<NetCarEntry> net_car_entry(FlowContext& ctx);
// Never empty; done at once (not ok) without a server or a transfer id.
std::shared_ptr<NetTransfer> net_start_transfer(FlowContext& ctx);

// The transfer's poll loop sleeps through this (tests shorten it); null restores real sleeping.
void set_transfer_sleep(void (*sleep_ms)(int64_t ms));

}  // namespace vl
