/*
 * Keeps the retry bookkeeping for opening controllers and tells the caller when to look again.
 * Failed opens wait longer each time, keyed by device id; devices that vanish between two step()
 * calls are kept by name and retried on a schedule. A nonzero answer from step() has also cleared
 * the failure waits, so may_open() then answers true for every id.
 */
#include <algorithm>
#include <cmath>

#include "input/pad_backend.h"

namespace vl {

bool PadUpkeep::may_open(uint32_t id, double now) const {
    for (auto it = failures.rbegin(); it != failures.rend(); ++it)
        if (it->id == id) return now >= it->next_try;
    return true;
}

// Keeps one record per id and answers its failure count, this one included.
int PadUpkeep::open_failed(uint32_t id, double now) {
    Fail* f = nullptr;
    for (Fail& x : failures)
        if (x.id == id) f = &x;
    if (!f) {
        failures.push_back(Fail{id, 0, 0});
        f = &failures.back();
    }
    // 0.5, 1, 2, then 4 seconds for every later try
    f->next_try = now + std::min(0.5 * std::ldexp(1.0, std::min(f->tries, 3)), 4.0);
    return ++f->tries;
}

void PadUpkeep::opened(uint32_t id) {
    std::erase_if(failures, [&](const Fail& f) { return f.id == id; });
}

void PadUpkeep::listed(const std::vector<uint32_t>& ids) {
    std::erase_if(failures, [&](const Fail& f) { return std::find(ids.begin(), ids.end(), f.id) == ids.end(); });
}

// A later change restarts the 2.5 second wait in step().
void PadUpkeep::device_change(double now) { change = now; }

int PadUpkeep::step(const std::vector<std::string>& present, double now) {
    const auto has = [](const std::vector<std::string>& list, const std::string& n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    // `names` still holds the previous call's list here, so a name missing from `present` has just
    // gone.
    for (const std::string& n : names) {
        const bool already = std::any_of(lost.begin(), lost.end(), [&](const Lost& l) { return l.name == n; });
        if (!has(present, n) && !already) lost.push_back(Lost{n, now, 0});
    }
    std::erase_if(lost, [&](const Lost& l) { return has(present, l.name); });
    names = present;
    bool advanced = false;
    for (Lost& l : lost) {
        if (l.tries > 2) continue;
        const int before = l.tries;
        while (l.tries < 3 && now - l.since >= kLostTries[l.tries]) ++l.tries;
        advanced = advanced || l.tries != before;
    }
    if (advanced || (change >= 0 && now - change >= 2.5)) {
        const int result = advanced ? 2 : 1;
        change = -1;
        failures.clear();
        return result;
    }
    return 0;
}

std::string PadUpkeep::lost_text() const {
    std::string out;
    for (const Lost& l : lost) out += (out.empty() ? "" : ", ") + l.name;
    return out;
}

}  // namespace vl
