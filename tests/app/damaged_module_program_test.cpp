// The real program on the synthetic game folder whose logic module has its headers whole but its contents
// damaged: the menus run, and the race they start is one that does not load. Its native Init stops at the part
// that is not native, the logic host cannot run the module either, and the flow goes back to the title with the
// card written, as after every race that does not load; the program ends as it should, without a crash report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fixtures/pe_kit.h"
#include "fixtures/trace_stream.h"
#include "event_runs.h"
#include "road_log.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::after;
using test::has;

// The folder's module file put back as it was when the case ends.
class KeepModule {
public:
    explicit KeepModule(std::string path) : path_(std::move(path)), bytes_(test::read_text(path_).value_or("")) {}
    ~KeepModule() { test::write_text(path_, bytes_); }
    std::vector<uint8_t> bytes() const { return {bytes_.begin(), bytes_.end()}; }

private:
    std::string path_, bytes_;
};

uint32_t u32_at(const std::vector<uint8_t>& b, size_t off) {
    uint32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
}

// The file offset of an RVA in the module's .rdata (the kit's section 1).
size_t rdata_offset(const std::vector<uint8_t>& b, uint32_t rva) {
    const size_t h = test::PeKit::section_header(1);
    return rva - u32_at(b, h + 0xC) + u32_at(b, h + 0x14);
}

bool crash_report_in(const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("crash-", 0) == 0) return true;
    return false;
}

class DamagedModuleProgram : public test::EventRuns {};

TEST_F(DamagedModuleProgram, TheRaceDoesNotLoadAndTheFlowGoesBackToTheTitle) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> harm;
        std::vector<std::string> start;  // the screen and the flow's switches
        int frames;
    };
    const Case cases[] = {
        {"a story race, the module's contents after its headers random",
         [](std::vector<uint8_t>& f) {
             std::mt19937_64 gen(92);
             for (size_t i = test::PeKit::kHeadersSize; i < f.size(); ++i) f[i] = static_cast<uint8_t>(gen());
         },
         {"race", "--flow-episode", "001"}, 120},
        {"a time attack, area 2's length +inf",
         [](std::vector<uint8_t>& f) {
             const float inf = std::numeric_limits<float>::infinity();
             std::memcpy(f.data() + rdata_offset(f, test::CourseKit::area_rva(2) + 0x40), &inf, 4);
         },
         {"ta_loading", "--flow-mode", "ta", "--flow-course", "C1In"}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeepModule keep(game->module_path());
        std::vector<uint8_t> module = keep.bytes();
        c.harm(module);
        test::write_bytes(game->module_path(), module);
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        card.cars.emplace_back();
        card.cars[0].player_car = test::GameFolderLayout::kSecondCar;
        write_card(card);
        const std::string before = test::read_text(card_path).value_or("");

        const std::vector<std::string> more(c.start.begin() + 1, c.start.end());
        const test::RaceRun r = run(c.start.front(), c.frames, "", {}, more);
        const test::LogOnFailure show{r.err};
        EXPECT_EQ(r.status, 0);
        size_t at = after(r.err, "drive: native Init: vl::sim::seq_exec: ", 0);
        at = after(r.err, " is not native", at);
        at = after(r.err, "drive: falling back to the helper's Init\n", at);
        at = after(r.err, "flow: race 1: the race did not load: back to the title\n", at);
        at = after(r.err, ": screen title_return\n", at);
        at = after(r.err, "flow: card " + card_path + " written (back to title)\n", at);
        after(r.err, ": screen attract\n", at);
        EXPECT_EQ(test::read_text(card_path).value_or(""), before) << "the card is kept as it was";
        for (const char* fault : {"vorlyn: crashed", "AddressSanitizer", "runtime error"})
            EXPECT_FALSE(has(r.err, fault)) << fault;
        EXPECT_FALSE(crash_report_in(home.path())) << "a crash report was written";
    }
}

}  // namespace
}  // namespace vl
