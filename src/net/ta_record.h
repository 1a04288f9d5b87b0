// The server's time-attack record of the course about to be raced: fetched before a menu race starts and
// read by the race result and the race's time-attack options. Without a server it stays unloaded.
#pragma once

#include <string>
#include <vector>

namespace vl {

struct NetTaRecord {
    bool loaded = false;       // fetched for this race
    std::string course;        // its course key
    std::vector<int> national; // the national ranking's times (ms), in answer order
    std::vector<int> model;    // the ranking's times among cars of the same model
    int values[8] = {};        // the car's best time (ms), then its seven section times
};

// The process-wide record (main thread).
NetTaRecord& net_ta();

}  // namespace vl
