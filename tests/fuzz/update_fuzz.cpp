// libFuzzer target: the self-update's own files. The first byte chooses: the journal left on disk between
// starts (pending.json), or a release manifest (read only once its signature checked out, but the reader
// must not depend on that). What the journal reads must come back the same from its own text.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_files.h"
#include "service/update_journal.h"
#include "service/update_manifest.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) vl::test::fuzz_broken("update", what);
}

bool same(const vl::Journal& a, const vl::Journal& b) {
    if (a.from != b.from || a.to != b.to || a.root != b.root || a.starts != b.starts || a.ok != b.ok ||
        a.files.size() != b.files.size())
        return false;
    for (size_t i = 0; i < a.files.size(); ++i)
        if (a.files[i].target != b.files[i].target || a.files[i].aside != b.files[i].aside) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool home = setenv("HOME", vl::test::fuzz_scratch().path().c_str(), 1) == 0;
    check(home, "no scratch home");
    if (size == 0) return 0;
    if (data[0] & 1) {
        vl::ManifestEntry entry;
        const std::string why = vl::read_update_manifest(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                                                         "v1.0.0", "vorlyn-linux-x86_64.zip", entry);
        check(!why.empty() || entry.size >= 1, "an entry without a size taken");
        return 0;
    }
    std::filesystem::create_directories(vl::update_work_dir());
    vl::test::fuzz_write(vl::journal_file(), data + 1, size - 1);
    vl::Journal journal;
    if (!vl::load_journal(journal)) return 0;
    check(!journal.to.empty(), "a journal without a version taken");
    vl::test::fuzz_write(vl::journal_file(), reinterpret_cast<const uint8_t*>(vl::journal_text(journal).data()),
                         vl::journal_text(journal).size());
    vl::Journal again;
    check(vl::load_journal(again) && same(journal, again), "a journal does not survive writing and reading");
    return 0;
}
