/*
 * Background fetches for the attract screens are started in one call and picked up in another.
 * net_attract_fetch works out from the schedule what to ask for and runs one task that fills a
 * result object of its own; net_attract, called afterwards, copies a finished result into the
 * shared state on the caller's thread. The published contents take a separate route: file_list_now
 * replaces a table under a mutex, since it may run on a task while net_contents reads.
 */
#include "flow/server/server_attract.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "flow/server/server_cars.h"
#include "flow/server/server_crowns.h"
#include "flow/server/server_session.h"
#include "net/answer_values.h"
#include "net/client.h"

namespace vl {

namespace {

NetAttract g_attract;
std::shared_ptr<net::Task> g_attract_task;
// Shared with the running task, which fills it; non-null from the fetch until net_attract takes it
// over.
std::shared_ptr<net::AttractFetch> g_attract_res;
std::mutex g_contents_mu;
net::ContentTable g_contents;
uint64_t (*g_clock)() = nullptr;

uint64_t now_seconds() { return g_clock ? g_clock() : uint64_t(std::time(nullptr)); }

// A ranking entry carries the car's fields flat, unlike expedition_entry; colour and aura are not
// read and keep -1 and 0.
NetRankEntry rank_entry(const pb::Message& e) {
    NetRankEntry r;
    r.rank = net::answer_count(e.u(1, 0));
    r.value = net::answer_count(e.u(2, 0));
    r.car_id = uint32_t(e.u(3, 0));
    r.driver = net_text(e, 4);
    r.player_car = net_player_car(int(e.u(6, 0)), int(e.u(7, 0)));
    r.tune_power = net::answer_tune(e.u(9, 0));
    r.tune_handling = net::answer_tune(e.u(10, 0));
    r.title = net_text(e, 11);
    r.level = net::answer_level(e.u(12, 0));
    return r;
}

// An expedition ranking entry: its rank and score, and the car message in field 3.
NetRankEntry expedition_entry(const pb::Message& e) {
    NetRankEntry r;
    r.rank = net::answer_count(e.u(1, 0));
    r.value = net::answer_count(e.u(2, 0));
    const pb::Message c = e.m(3);
    r.car_id = uint32_t(c.u(1, 0));
    r.driver = net_text(c, 4);
    r.player_car = net_player_car(int(c.u(6, 0)), int(c.u(7, 0)));
    r.tune_power = net::answer_tune(c.u(31, 0));
    r.tune_handling = net::answer_tune(c.u(32, 0));
    r.title = net_text(c, 33);
    r.level = net::answer_level(c.u(34, 0));
    r.color = int(int32_t(c.u(8, 0)));
    r.aura = net::answer_count(c.u(47, 0));
    return r;
}

// A list longer than the bound is cut there (one log line): the attract pages show a few dozen rows.
std::vector<pb::Message> bounded(const pb::Message& m, int32_t field, const char* what) {
    std::vector<pb::Message> list = m.ms(field);
    if (list.size() > kNetListMax) {
        std::fprintf(stderr, "flow: net: %s: %zu entries, only %zu kept\n", what, list.size(), kNetListMax);
        list.resize(kNetListMax);
    }
    return list;
}

void apply_rankings(const net::AttractFetch& r) {
    g_attract.rankings_loaded = true;
    g_attract.rankings.clear();
    for (const pb::Message& list : bounded(r.ranking, 1, "ranking")) {
        std::vector<NetRankEntry> entries;
        for (const pb::Message& e : bounded(list, 2, "ranking")) entries.push_back(rank_entry(e));
        g_attract.rankings.emplace_back(int(int32_t(list.u(1, 0))), std::move(entries));
    }
    std::fprintf(stderr, "flow: net: ranking: %zu lists\n", g_attract.rankings.size());
}

// Runs for failed fetches too: the old ranking and player are dropped and the dates follow the
// schedule, while the phase falls to 0 and expedition_loaded to false.
void apply_expedition(const net::AttractFetch& r, const AttractSchedule& s) {
    NetAttract& a = g_attract;
    a.expedition_loaded = r.expedition_ok;
    a.expedition_shop = 0;
    a.expedition_ranking.clear();
    a.expedition_phase = r.expedition_ok ? r.expedition_phase : 0;
    a.has_mvp = a.mvp_flag = false;
    a.mvp = NetRankEntry{};
    a.expedition_from = s.expedition_from;
    a.expedition_to = s.expedition_to;
    a.expedition_after_to = s.expedition_after_to;
    a.expedition_against = s.expedition_against;
    if (!r.expedition_ok) return;
    a.expedition_shop = net::answer_count(r.expedition.u(1, 0));
    for (const pb::Message& e : bounded(r.expedition, 3, "ghost_expedition_ranking"))
        a.expedition_ranking.push_back(expedition_entry(e));
    a.has_mvp = r.expedition.has(2);
    if (a.has_mvp) {
        const pb::Message mvp = r.expedition.m(2);
        a.mvp = expedition_entry(mvp);
        a.mvp_flag = mvp.has(2);
    }
    std::fprintf(stderr, "flow: net: ghost_expedition_ranking (phase %d): shop %d, %zu cars, mvp %s\n",
                 a.expedition_phase, a.expedition_shop, a.expedition_ranking.size(),
                 a.has_mvp ? a.mvp.driver.c_str() : "-");
}

// Without a good answer the shops and values are emptied, while the round and place keep their
// previous contents.
void apply_koshien(const net::AttractFetch& r) {
    NetAttract& a = g_attract;
    a.has_koshien_shops = false;
    a.koshien_shops.clear();
    a.koshien_values.clear();
    if (!r.koshien_ok) return;
    a.koshien_round = r.koshien_round;
    a.place_name = r.place_name;
    a.place_region = r.place_region;
    for (const pb::Message& shop : bounded(r.koshien, 3, "ghost_koshien_participating_shop"))
        a.koshien_shops.push_back({net_text(shop, 1), uint32_t(shop.u(2, 0))});
    for (const pb::Message& v : bounded(r.koshien, 2, "ghost_koshien_participating_shop")) {
        // Entries carry their own index, so gaps are filled with 0: index 5 into an empty list
        // makes six values, the first five 0. Indexes above 8 are skipped, which bounds the
        // growth, and a repeated index overwrites.
        const uint64_t i = v.u(1, 0);
        if (i > 8) continue;
        if (a.koshien_values.size() <= i) a.koshien_values.resize(size_t(i) + 1, 0);
        a.koshien_values[size_t(i)] = net::answer_count(v.u(2, 0));
    }
    a.has_koshien_shops = !a.koshien_shops.empty();
    std::fprintf(stderr, "flow: net: ghost_koshien_participating_shop: round %d, %zu shops\n", a.koshien_round,
                 a.koshien_shops.size());
}

void apply_crowns(const net::AttractFetch& r) {
    g_attract.crowns_loaded = true;
    g_attract.crowns.clear();
    for (const pb::Message& e : bounded(r.crowns, 1, "crown_list")) {
        NetCrown c;
        c.holder_id = uint32_t(e.u(1, 0));
        c.area = int(int32_t(e.u(2, 0)));
        c.has_car = e.has(4);
        if (c.has_car) {
            const pb::Message car = e.m(4);
            c.driver = net_text(car, 4);
            c.player_car = net_player_car(int(car.u(6, 0)), int(car.u(7, 0)));
            c.tune_power = net::answer_tune(car.u(31, 0));
            c.tune_handling = net::answer_tune(car.u(32, 0));
            c.title = net_text(car, 33);
            c.level = net::answer_level(car.u(34, 0));
            c.aura = net::answer_count(car.u(47, 0));
            c.color = int(int32_t(car.u(8, 0)));
            c.car_id = uint32_t(car.u(1, 0));
        } else {
            // An area without a car gets its default holder, marked default_holder; level and
            // tuning stay 0. When default_crown knows none, the crown is still listed, with an
            // empty driver.
            DefaultCrown d;
            if (default_crown(c.area, d)) {
                c.driver = d.driver;
                c.title = d.title;
                c.player_car = net_player_car(d.model, d.visual_model);
                c.color = d.color;
                c.aura = d.aura;
                c.car_id = d.car_id;
                c.default_holder = true;
            }
        }
        g_attract.crowns.push_back(std::move(c));
    }
    std::fprintf(stderr, "flow: net: crown_list: %zu crowns\n", g_attract.crowns.size());
}

}  // namespace

// The pointer leads into rankings, so it holds only until a net_attract call applies a new
// ranking, or until a reset.
const std::vector<NetRankEntry>* NetAttract::list(int kind) const {
    for (const auto& [k, entries] : rankings)
        if (k == kind) return &entries;
    return nullptr;
}

std::function<AttractSchedule()>& attract_schedule_hook() {
    static std::function<AttractSchedule()> hook;
    return hook;
}

void set_attract_clock(uint64_t (*now)()) { g_clock = now; }

// Each bound belongs to the later phase: with from 1000, to 2000 and after_to 3000, the time 1000
// gives 2, 2000 gives 3 and 3000 gives 4.
int expedition_phase_at(const AttractSchedule& s, uint64_t now) {
    if (s.expedition_id == 0) return 0;
    if (now < s.expedition_from) return 1;
    if (now < s.expedition_to) return 2;
    if (now < s.expedition_after_to) return 3;
    return 4;
}

void net_attract_fetch() {
    if (!net::enabled()) return;
    // One fetch at a time: a call during a running task is dropped, not queued.
    if (g_attract_task && !g_attract_task->done()) return;
    auto fetch = std::make_shared<net::AttractFetch>();
    // Replaces a finished result that net_attract never collected; the task keeps its own
    // reference through the capture below.
    g_attract_res = fetch;
    const AttractSchedule s = attract_schedule_hook() ? attract_schedule_hook()() : AttractSchedule{};
    const uint64_t now = now_seconds();
    const int phase = expedition_phase_at(s, now);
    fetch->expedition_phase = phase;
    // In the results period the id is passed on only from 900 seconds after the end: with
    // expedition_to 2000, it is 0 at 2899 and set at 2900. The phase stored above stays 3
    // throughout.
    const uint32_t expedition =
        (phase == 2 || (phase == 3 && now >= s.expedition_to + 900)) ? s.expedition_id : 0;
    const bool koshien_on = s.koshien_id != 0 && s.koshien_phase >= 4 && s.koshien_phase <= 10;
    fetch->koshien_round = s.koshien_round;
    fetch->koshien_id = koshien_on ? int32_t(s.koshien_id) : 0;
    const uint32_t koshien = koshien_on ? s.koshien_id : 0;
    g_attract_task = net::run([fetch, expedition, koshien] { net::attract_step(*fetch, expedition, koshien); });
    // Without background mode the task has finished on return, so the next net_attract applies its
    // result.
    if (!net::async()) g_attract_task->wait();
}

bool net_attract_busy() { return g_attract_task && !g_attract_task->done(); }

NetAttract& net_attract() {
    if (g_attract_task && g_attract_task->done() && g_attract_res) {
        // Taking the pointer out makes a result apply exactly once; later calls just return the
        // state.
        const std::shared_ptr<net::AttractFetch> r = std::move(g_attract_res);
        g_attract_res.reset();
        // The dates come from the schedule as it is now, while the phase stays the one worked out
        // when the fetch began.
        const AttractSchedule s = attract_schedule_hook() ? attract_schedule_hook()() : AttractSchedule{};
        if (r->ranking_ok) apply_rankings(*r);
        apply_expedition(*r, s);
        apply_koshien(*r);
        if (r->crowns_ok) apply_crowns(*r);
    }
    return g_attract;
}

void file_list_now() {
    net::ContentTable current;
    {
        // Copied under the lock but read without it, so net_contents is not held up during the
        // download.
        std::lock_guard<std::mutex> lock(g_contents_mu);
        current = g_contents;
    }
    net::ContentTable next;
    if (!net::read_file_list(current, next, now_seconds())) return;
    std::lock_guard<std::mutex> lock(g_contents_mu);
    g_contents = std::move(next);
}

void net_file_list_fetch() {
    if (!net::enabled()) return;
    std::shared_ptr<net::Task> task = net::run(file_list_now);
    if (!net::async()) task->wait();
}

// The returned pointer shares ownership, so the bytes outlive a table replaced meanwhile; with no
// content of that type, id is left untouched.
std::shared_ptr<const std::string> net_contents(int type, uint32_t* id) {
    std::lock_guard<std::mutex> lock(g_contents_mu);
    auto it = g_contents.find(type);
    if (it == g_contents.end()) return nullptr;
    if (id) *id = it->second.id;
    return it->second.bytes;
}

bool net_announce(int n) { return n >= 0 && n < 8 && server_session().announce[size_t(n)]; }

void net_attract_reset() {
    // Waits first, so no attract task is still filling a result when the state is cleared.
    if (g_attract_task) g_attract_task->wait();
    g_attract_task.reset();
    g_attract_res.reset();
    g_attract = NetAttract{};
    std::lock_guard<std::mutex> lock(g_contents_mu);
    g_contents.clear();
}

}  // namespace vl
