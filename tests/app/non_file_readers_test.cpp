// Every reader of a file from outside (game files, cards and their list, settings, packs, logs, the logic
// module, replays) given a folder or a FIFO in the file's place: each refuses it with its own read error and
// returns at once. A FIFO without a writer would hold a blocking open for good; the guard lets such a reader
// go after a long while, so that a reader that waits fails here instead of holding the test up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "config/config.h"
#include "config/config_write.h"
#include "data/car_ids.h"
#include "data/files.h"
#include "data/json.h"
#include "data/lua_params.h"
#include "data/zip.h"
#include "drive/replay.h"
#include "drive/trace_log.h"
#include "fixtures/fifo_guard.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_files.h"
#include "fx/fx_layer.h"
#include "gpu/texture.h"
#include "service/data_check.h"
#include "service/saved_cards.h"
#include "service/update_journal.h"
#include "sim/files/work_files.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/snapshot.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// The code names a card file in one row's place and is the code given to the card functions in the
// read steps. Both must use the same text, or the reader would look for another file than the one
// the test replaced.
const std::string kCode = "58316209475831620947";

// One row of the table. The place step names the path that becomes a folder or a FIFO, and the
// read step turns the outcome into a single string that is compared whole. Some read steps ignore
// the path they get, because their reader takes none and looks under HOME; there the place step
// must name exactly the file that reader opens.
struct Reader {
    const char* what;
    // Where the reader looks, in the test's folder (its home).
    std::function<std::string(const TempDir&)> place;
    // Reads what is there; what the reader said.
    std::function<std::string(const std::string& path)> read;
    std::string folder;  // what it says for a folder ($P: the path)
    std::string fifo;    // ... and for a FIFO
};

// Fills the path into an expected answer: "cannot open $P" with /tmp/a/file gives "cannot open
// /tmp/a/file". A text without $P comes back unchanged.
std::string with_path(std::string text, const std::string& path) {
    // The search goes on behind the path just put in, so a path that itself holds $P is not
    // expanded again and the loop ends.
    for (size_t at = text.find("$P"); at != std::string::npos; at = text.find("$P", at + path.size()))
        text.replace(at, 2, path);
    return text;
}

std::string in_home(const TempDir& home, const std::string& name) { return home.file(name); }

// Runs a reader that also writes to stderr, drops that output and hands back the answer alone.
// GoogleTest allows one stderr capture at a time, so the call given here must not start its own.
std::string quietly(const std::function<std::string()>& call) {
    testing::internal::CaptureStderr();
    const std::string said = call();
    testing::internal::GetCapturedStderr();
    return said;
}

// The table is built on the first call and shared afterwards. Its functions capture nothing from
// this scope, so they stay valid after the call that built them has returned.
const std::vector<Reader>& readers() {
    const auto plain = [](const TempDir& home) { return in_home(home, "file"); };
    static const std::vector<Reader> table = {
        {"a plain file (read_whole)", plain,
         [](const std::string& p) {
             // The word for success, here "read", differs from both expected answers, so a reader
             // that accepts the folder or the FIFO fails the comparison. The other rows work the
             // same way.
             std::string bytes, why;
             return read_whole(p, bytes, &why) ? "read" : why;
         },
         "is a folder", "is not a regular file"},
        {"a game file", plain, [](const std::string& p) { return std::to_string(read_file(p).size()) + " bytes"; },
         "0 bytes", "0 bytes"},
        {"a text file (pack manifest, stamp)", plain, [](const std::string& p) { return "'" + read_text(p) + "'"; },
         "''", "''"},
        {"a zip (pack, language pack, release)", plain,
         [](const std::string& p) {
             // The two refusals differ here: a folder is reported as not readable, a FIFO as not
             // openable.
             std::string text, error;
             return zip_pack_json(p, text, &error) ? "read" : error;
         },
         "cannot read $P", "cannot open $P"},
        {"the rival car rows", plain,
         [](const std::string& p) {
             std::vector<RivalCarRow> rows;
             std::string error;
             return read_rival_car_rows(p, rows, error) ? "read" : error;
         },
         "$P: cannot be read", "$P: cannot be read"},
        {"a course pivot", plain,
         [](const std::string& p) {
             // This reader gives no reason, only true or false, so the row can tell a refusal but
             // not its cause.
             float v[3];
             return read_pivot(p, "obj", v) ? "read" : "not read";
         },
         "not read", "not read"},
        {"the settings", plain,
         [](const std::string& p) {
             AppConfig config;
             std::string error;
             return config_load(p, config, error) ? "read" : error;
         },
         "config file $P not found", "config file $P not found"},
        {"the settings writer", plain,
         [](const std::string& p) {
             // The error is read only after config_set has returned false, so it already holds the
             // reason when the lambda copies it out.
             std::string error;
             return quietly([&] { return config_set(p, "game", "card", "none", &error) ? "written" : error; });
         },
         "the file cannot be read", "the file cannot be read"},
        {"a card file", plain,
         [](const std::string& p) {
             // The opened flag goes into the answer because card_load must report the file as
             // opened even though it refuses the content.
             FlowCard card;
             bool opened = false;
             std::string error;
             // Spelled out as std::string because both returns of a lambda without a declared type
             // must have the same one.
             if (card_load(p, card, &opened, &error)) return std::string("read");
             return std::string(opened ? "opened: " : "not opened: ") + error;
         },
         "opened: the file is a folder", "opened: the file is not a regular file"},
        {"the card list",
         [](const TempDir& home) { return in_home(home, ".vorlyn/cards.json"); },
         [](const std::string&) {
             // Captured here and not through quietly, since the log line is itself part of the
             // answer.
             testing::internal::CaptureStderr();
             const CardList list = card_list_load(kCode, "", nullptr);
             const std::string log = testing::internal::GetCapturedStderr();
             // Cuts the log from "not read" up to ", the list" and adds the number of cards, which
             // gives "not read (not a card list): kept as cards.json.bad, 1 card". Without "not
             // read" in the log, substr throws and the test fails.
             return log.substr(log.find("not read"), log.find(", the list") - log.find("not read")) + ", " +
                    std::to_string(list.cards.size()) + " card";
         },
         "not read (not a card list): kept as cards.json.bad, 1 card",
         "not read (not a card list): kept as cards.json.bad, 1 card"},
        {"a card file of the card list",
         [](const TempDir& home) { return in_home(home, ".vorlyn/cards/" + kCode + ".json"); },
         [](const std::string&) {
             // The fields are filled beforehand so that a change shows: the refusal must turn the
             // 3 cars into -1 and leave the driver as it was.
             SavedCard card;
             card.code = kCode;
             card.offline.driver = "KEPT";
             card.offline.cars = 3;
             card_list_read_offline(card);
             return std::to_string(card.offline.cars) + " cars, driver '" + card.offline.driver + "'";
         },
         "-1 cars, driver 'KEPT'", "-1 cars, driver 'KEPT'"},
        {"the update journal", [](const TempDir& home) { return in_home(home, ".vorlyn/update/pending.json"); },
         [](const std::string&) {
             // The journal's reader takes no path; it finds the file through the HOME the test has
             // set.
             Journal j;
             return load_journal(j) ? "a journal" : "none";
         },
         "none", "none"},
        {"the list of the game's files", plain,
         [](const std::string& p) { return prepare_game_file_list(p); },
         "data check: the list of the game's files $P cannot be read: the game folder is not checked",
         "data check: the list of the game's files $P cannot be read: the game folder is not checked"},
        {"the logic module", plain,
         [](const std::string& p) {
             sim::DllImage image;
             std::string error;
             return image.load(p, &error) ? "loaded" : error;
         },
         "cannot open $P", "cannot open $P"},
        {"a snapshot", plain,
         [](const std::string& p) {
             sim::Snapshot snapshot;
             std::string error;
             return snapshot.read(p, &error) ? "read" : error;
         },
         "cannot open $P", "cannot open $P"},
        {"a file of the race's work folder", [](const TempDir& home) { return in_home(home, "work/data/Kova/x.txt"); },
         [](const std::string& p) {
             // Three steps up from work/data/Kova/x.txt lead to work, the folder against which the
             // relative name in the next line is resolved.
             sim::set_work_dir(fs::path(p).parent_path().parent_path().parent_path().string());
             std::FILE* f = sim::work_fopen("data/Kova/x.txt", "r");
             // The work folder is process-wide, so it is set again before returning and this row's
             // folder does not stay in force for later rows.
             sim::set_work_dir("");
             if (f) std::fclose(f);
             return f ? "opened" : "not opened";
         },
         "not opened", "not opened"},
        {"a replay", plain,
         [](const std::string& p) {
             Replay replay;
             return quietly([&] { return replay.load(p, "", false) ? "loaded" : "not loaded"; });
         },
         "not loaded", "not loaded"},
        {"a trace log (race save, config log)", plain,
         [](const std::string& p) {
             // The callback ignores the records, as only the error text counts here.
             std::string error;
             return trace_file_records(p, [](uint16_t, uint16_t, uint32_t, const uint8_t*, uint32_t) {}, &error) ? "read" : error;
         },
         "cannot open $P (is a folder)", "cannot open $P (is not a regular file)"},
        {"an effect file", plain,
         [](const std::string& p) {
             FxFile fx;
             return fx.load(p) ? "loaded" : "not loaded";
         },
         "not loaded", "not loaded"},
        {"a picture", plain,
         [](const std::string& p) {
             GpuTexture texture;
             return load_image_texture(p, texture) ? "loaded" : "not loaded";
         },
         "not loaded", "not loaded"},
    };
    return table;
}

// Each row runs twice, with a new home each time. That matters for readers that change what they
// find, such as the card list, which puts the bad file aside under another name.
TEST(NonFileReaders, RefuseAFolderOrAFifoAtOnce) {
    for (const Reader& r : readers()) {
        for (const bool folder : {true, false}) {
            // Names the row and the kind of obstacle in a failure message, as the checks below are
            // the same for the whole table.
            SCOPED_TRACE(std::string(r.what) + (folder ? ": a folder" : ": a FIFO"));
            TempDir home;
            ScopedEnv env{"HOME", home.path()};
            const std::string path = r.place(home);
            if (folder)
                fs::create_directories(path + "/inside");
            else
                test::make_fifo(path);
            std::string said;
            // A failed expectation does not stop the loop, so the answer is still compared and the
            // remaining rows still run.
            EXPECT_TRUE(test::returns_unheld({path}, [&] { said = r.read(path); })) << "held up by the FIFO";
            EXPECT_EQ(said, with_path(folder ? r.folder : r.fifo, path));
        }
    }
}

}  // namespace
}  // namespace vl
