/*
 * Fetches ranking, crown, expedition and koshien answers into an AttractFetch, and builds a table
 * of downloaded content, one file per type, from the server's file list. attract_step() sends its
 * requests one after another; the place list comes before the two event reads because both need a
 * place id. read_file_list() carries over entries whose id is unchanged and downloads the rest,
 * taking a body only when its size and SHA-1 match the list. Both block on the network.
 */
#include "net/exchange_attract.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>

#include "net/client.h"
#include "net/http.h"
#include "net/exchange_ghosts.h"
#include "net/exchange_results.h"

namespace vl::net {

// Rounds 1 to 4 become ids 0 to 3 and any other value becomes 4: round 3 gives 2, rounds 0 and 5
// give 4.
int32_t koshien_round_id(int32_t round) { return round >= 1 && round <= 4 ? round - 1 : 4; }

void attract_step(AttractFetch& fetch, uint32_t expedition_id, uint32_t koshien_id) {
    fetch.ranking_ok = resource("ranking", "", fetch.ranking, nullptr);
    // Emptied on failure, so that no fields of a failed or earlier read remain beside the false
    // flag.
    if (!fetch.ranking_ok) fetch.ranking = pb::Message{};
    fetch.crowns_ok = resource("crown_list", "", fetch.crowns, nullptr);
    if (!fetch.crowns_ok) fetch.crowns = pb::Message{};
    if (expedition_id == 0 && koshien_id == 0) return;

    // The default stays in use when the list cannot be read, has no entry or its first entry does
    // not parse; the event reads still go out.
    std::string place_id = kDefaultPlaceId;
    pb::Message places;
    if (resource("place_list", "", places, nullptr)) {
        // m() gives the last field of a number; the first place is the first field 1 in wire order.
        for (const pb::Field& f : places.fields) {
            if (f.number != 1 || f.wire != 2) continue;
            pb::Message place;
            if (place.parse(f.bytes)) {
                place_id = answer_text(place, 1);
                fetch.place_name = answer_text(place, 2);
                fetch.place_region = int32_t(place.u(3, 0));
            }
            // Leaves after the first matching field even when it did not parse, so a later place
            // never takes its stead.
            break;
        }
    }
    // The id comes from the server; escaped so that it can only ever be one query value.
    place_id = encode_name(place_id);
    if (expedition_id != 0) {
        fetch.expedition_ok = resource(
            "ghost_expedition_ranking",
            "ghost_expedition_id=" + std::to_string(expedition_id) + "&place_id=" + place_id, fetch.expedition, nullptr);
        if (!fetch.expedition_ok) fetch.expedition = pb::Message{};
    }
    if (koshien_id != 0) {
        fetch.koshien_ok = resource("ghost_koshien_participating_shop",
                                    "koshien_id=" + std::to_string(koshien_id) + "&place_id=" + place_id +
                                        "&round_id=" + std::to_string(koshien_round_id(fetch.koshien_round)),
                                    fetch.koshien, nullptr);
        if (!fetch.koshien_ok) fetch.koshien = pb::Message{};
    }
}

namespace {

struct ListedFile {
    uint32_t id = 0;
    uint64_t size = 0;
    std::string url;
    std::string sha1;
};

}  // namespace

// False only when the list itself cannot be read, and `next` is then untouched. A file that fails
// is left out of the table and the result is still true.
bool read_file_list(const ContentTable& current, ContentTable& next, uint64_t now) {
    pb::Message list;
    if (!resource("file_list", "", list, nullptr)) return false;
    std::map<int32_t, ListedFile> chosen;
    int counts[8] = {};
    size_t entries = 0;
    for (const pb::Field& field : list.fields) {
        if (field.number != 1 || field.wire != 2) continue;
        ++entries;
        pb::Message f;
        if (!f.parse(field.bytes)) continue;
        // Clamped before narrowing, which keeps the index inside `counts`: type 9 becomes 7, and
        // so does 2^32, which narrowing first would turn into 0.
        const int32_t type = int32_t(std::min<uint64_t>(f.u(2, 0), 7));
        ++counts[type];
        // Both ends of the period are inclusive: with 100 and 200, a `now` of 100 or 200 passes
        // and 201 does not. Entries outside it have already been counted for the log.
        if (f.u(6, 0) > now || now > f.u(7, 0)) continue;
        const uint32_t id = uint32_t(f.u(1, 0));
        auto it = chosen.find(type);
        // The highest id of a type wins whatever the list order, and the first of equal ids stays.
        if (it != chosen.end() && it->second.id >= id) continue;
        chosen[type] = ListedFile{id, f.u(3, 0), f.s(4), f.s(5)};
    }
    std::fprintf(stderr, "flow: net: file_list: %zu files (promotion %d, feature %d, spapp %d, trial %d), interval %u\n",
                 entries, counts[1], counts[4], counts[6], counts[7], unsigned(list.u(2, 0)));
    const Config cfg = config();
    ContentTable table;
    for (const auto& [type, file] : chosen) {
        auto old = current.find(type);
        if (old != current.end() && old->second.id == file.id) {
            // The id alone decides; the new table shares the old entry's data and nothing is
            // downloaded.
            table[type] = old->second;
            continue;
        }
        const HttpResult got = http_request("GET", file.url, {"User-Agent: vorlyn"}, "", cfg.timeout, cfg.insecure);
        if (!got.error.empty() || got.status != 200) {
            const std::string why = got.error.empty() ? "HTTP " + std::to_string(got.status) : got.error;
            std::fprintf(stderr, "flow: net: contents %u %s failed: %s\n", file.id, file.url.c_str(), why.c_str());
            continue;
        }
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(got.body.data()), got.body.size(), digest);
        // `sha1` is compared as raw digest bytes, not hex text. The explicit length matters, since
        // a zero byte in the digest would otherwise end the string early.
        if (got.body.size() != file.size || file.sha1 != std::string(reinterpret_cast<const char*>(digest), sizeof digest)) {
            std::fprintf(stderr, "flow: net: contents %u: size %zu / %llu or SHA-1 mismatch\n", file.id, got.body.size(),
                         static_cast<unsigned long long>(file.size));
            continue;
        }
        std::fprintf(stderr, "flow: net: contents %u (type %d): %zu bytes\n", file.id, type, got.body.size());
        table[type] = Content{file.id, std::make_shared<const std::string>(got.body)};
    }
    // Replaced in one move after the last use of `current`, so a caller may pass the same table
    // for both.
    next = std::move(table);
    return true;
}

}  // namespace vl::net
