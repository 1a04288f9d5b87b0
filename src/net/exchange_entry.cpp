/*
 * Drives the data transfer from its start call to a final code, and reads the car entry,
 * time-attack and ghost-battle answers into records. The transfer blocks its thread: it starts,
 * sleeps one interval, polls, and repeats while the server says the data is not ready. The readers
 * make no calls and clear their output before they fill it.
 */
#include "net/exchange_entry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "net/answer_values.h"
#include "net/client.h"

namespace vl::net {

namespace {

constexpr uint64_t kNotReady = 12;

int32_t i32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

TransferPoll run_transfer(uint32_t kitocard_id, const std::function<void(int64_t ms)>& sleep) {
    TransferPoll out;
    pb::Message answer;
    if (!rpc("start_transfer", pb::Writer().u(1, kitocard_id), answer, nullptr) || answer.u(1, 0) != 0) {
        // A code other than 0 is passed on as it came; a failed call without one becomes -1.
        out.error = answer.has(1) && answer.u(1, 0) != 0 ? i32(answer.u(1, 0)) : -1;
        return out;
    }
    out.user = uint32_t(answer.u(2, 0));
    // The server's interval, kept within what the whole wait may take: 0 would poll without pause and
    // without end, a huge one would park the task chain.
    const int64_t interval = std::clamp<int64_t>(int64_t(std::min<uint64_t>(answer.u(3, 3), 1u << 20)), 1,
                                                 kTransferWaitLimit);
    const pb::Writer poll = pb::Writer().u(6, out.user).u(7, 1).u(8, 200);
    for (int64_t waited = 0;;) {
        // The sleep comes before the poll, so even the first poll is one interval after the start.
        if (sleep) sleep(interval * 1000);
        else std::this_thread::sleep_for(std::chrono::milliseconds(interval * 1000));
        pb::Message polled;
        if (!rpc("load_user", poll, polled, nullptr)) {
            out.error = -1;
            return out;
        }
        const uint64_t code = polled.u(1, 0);
        if (code == kNotReady) {
            // With an interval of 3, not-ready answers at 3, 6 and 9 seconds go round again, and
            // the one at 12 gives -2.
            waited += interval;
            if (waited <= kTransferWaitLimit) continue;
            out.error = -2;
            return out;
        }
        // Any code but kNotReady ends the wait at once, and 0 alone makes the data ready.
        out.error = code == 0 ? 0 : i32(code);
        out.ready = code == 0;
        return out;
    }
}

int32_t create_car_error(bool answered, const pb::Message& answer) {
    if (!answered) return 3;
    // An answer without field 1 counts as a failure, so has(1) is tested before the default 0
    // could pass for success.
    return answer.has(1) && answer.u(1, 0) == 0 ? 0 : 13;
}

bool decode_ta_record(const pb::Message& answer, NetTaRecord& out) {
    out.national.clear();
    out.model.clear();
    for (int& v : out.values) v = 0;
    const std::vector<uint64_t> national = answer.us(2), model = answer.us(3);
    // Either list over the limit refuses both, and nothing has been copied yet.
    if (national.size() > kRankingLimit || model.size() > kRankingLimit) return false;
    for (uint64_t t : national) out.national.push_back(answer_count(t));
    for (uint64_t t : model) out.model.push_back(answer_count(t));
    // Slot 0 takes field 4, the best run, and slots 1 to 7 take the sections in fields 5 to 11.
    for (int32_t i = 0; i < 8; ++i) out.values[i] = answer_count(answer.u(4 + i, 0));
    return true;
}

bool decode_battle_info(const pb::Message& answer, BattleInfo& out) {
    out = BattleInfo{};
    size_t entries = 0;
    // Counted before ms() builds the entries; an entry whose car id is 0 counts towards the limit
    // too, though it is dropped below.
    for (const pb::Field& field : answer.fields)
        if (field.number == 3 && field.wire == 2 && ++entries > kChallengerLimit) return false;
    for (const pb::Message& entry : answer.ms(3)) {
        const uint32_t id = uint32_t(entry.m(1).u(1, 0));
        if (id != 0) out.challengers.emplace_back(id, entry.u(3, 0));
    }
    out.has_sheets = answer.has(7);
    out.sheets = i32(std::min<uint64_t>(answer.u(7, 0), uint64_t(kSheetCountLimit)));
    for (uint64_t stamp : answer.us(8)) {
        // Surplus stamps are cut off, unlike surplus challengers, which refuse the answer.
        if (out.stamps.size() >= kStampLimit) break;
        out.stamps.push_back(i32(stamp));
    }
    return true;
}

}  // namespace vl::net
