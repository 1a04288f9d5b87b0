/*
 * Builds one game folder on the first call, through function-local statics, and returns that same
 * path to later callers.
 */
#include "flow/honour_root.h"

#include <vector>

#include "data/folders.h"
#include "fixtures/honor_writer.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/temp_dir.h"

namespace vl::test {

const std::string& honour_game_root() {
    static TempDir root;
    static const bool written = [] {
        std::vector<std::vector<std::string>> tables(16);
        tables[0] = {"", "Story A", "名誉"};
        tables[6] = {"Story A"};
        tables[15] = {"", "Car title"};
        write_honor_bin(root.path(), tables);
        write_msgdb(root.path(), {{"A061_1", "名誉"}, {"A061_2", "Second line"}});
        return true;
    }();
    (void)written;
    // Runs on every call, outside the static, because a test may have set another root since the
    // files were written.
    set_game_root(root.path());
    return root.path();
}

}  // namespace vl::test
