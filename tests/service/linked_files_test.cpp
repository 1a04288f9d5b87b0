// The user's files kept elsewhere behind links (a synced folder, one that is gone for now): every writer that
// makes its file's folder makes, through a link, the folder the link points into, and the link stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "config/config_write.h"
#include "fixtures/http_server.h"
#include "fixtures/release_kit.h"
#include "fixtures/temp_dir.h"
#include "service/release_check.h"
#include "service/saved_cards.h"
#include "service/update_journal.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

TEST(LinkedFiles, AWriterThroughALinkMakesTheFolderItPointsInto) {
    const test::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
    test::HttpReply reply;
    reply.body = test::release_answer("v0.3.0", "https://example.invalid/r", "notes", {});
    test::HttpServer feed([&](const test::HttpRequest&) { return reply; });
    struct Case {
        const char* what;
        // Relative to .vorlyn in the home folder. The journal sits one folder deeper, which is why
        // the loop makes the parent of the whole path.
        const char* file;  // in the user folder
        std::function<bool(const std::string& path)> write;
    };
    const Case cases[] = {
        {"the settings", "vorlyn.ini",
         [](const std::string& path) { return config_set(path, "game", "data", "/games/x"); }},
        {"the card list", "cards.json",
         [](const std::string& path) {
             CardList list;
             list.path = path;
             list.add("12345678901234567890", "");
             return list.save();
         }},
        {"the update journal", "update/pending.json",
         [](const std::string&) {
             // save_journal takes no path: it has to find the file through HOME, so this case also
             // fails if it looks anywhere else.
             Journal j;
             j.to = "v2";
             return save_journal(j);
         }},
        {"the release check's cache", "update_check.json",
         [&](const std::string&) {
             UpdateInfo info;
             info.current = "v0.2.0";
             return detail::release_check_ask(feed.url() + "/latest", info, true, nullptr).state == 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case, so that the target's folder is absent again every time.
        test::TempDir home;
        const test::ScopedEnv h("HOME", home.path());
        const std::string path = home.file(std::string(".vorlyn/") + c.file);
        // This makes the folder that holds the link, not the one it points into: gone/ does not
        // exist yet, so the link dangles until the writer runs.
        fs::create_directories(fs::path(path).parent_path());
        const std::string target = home.file("gone/kept");
        fs::create_symlink(target, path);
        EXPECT_TRUE(c.write(path));
        // is_symlink looks at the link itself. A writer that renamed its finished file over the
        // path would replace the link and fail here.
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_FALSE(test::read_text(target).value_or("").empty()) << "written where the link points";
    }
}

}  // namespace
}  // namespace vl
