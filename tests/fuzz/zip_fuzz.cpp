// libFuzzer target: zip archives of game packs (directories, zip64 records, stored and deflated entries,
// sizes and CRCs), read for the pack manifest and extracted. Nothing may land outside the target folder.
#include <filesystem>
#include <string>

#include "data/zip.h"
#include "fuzz/fuzz_files.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vl::test::FuzzScratch& scratch = vl::test::fuzz_scratch();
    const std::string zip = scratch.file("in.zip");
    const std::string out = scratch.file("out");
    const std::string target = out + "/a/b/pack";  // escapes of up to three levels land beside it, and show
    vl::test::fuzz_write(zip, data, size);

    std::string text, error;
    if (vl::zip_pack_json(zip, text, &error)) {
        if (text.size() > vl::kZipPackJsonMax) vl::test::fuzz_broken("zip", "manifest above its limit");
    } else if (error.empty()) {
        vl::test::fuzz_broken("zip", "manifest refused without a reason");
    }
    if (!vl::unzip_to(zip, target, &error) && error.empty()) vl::test::fuzz_broken("zip", "unzip failed without a reason");

    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string p = it->path().string();
        const bool on_the_way = p == out + "/a" || p == out + "/a/b" || p == target;
        if (!on_the_way && p.rfind(target + "/", 0) != 0) vl::test::fuzz_broken("zip", "written outside the folder: " + p);
        if (it->is_symlink()) vl::test::fuzz_broken("zip", "a link was made: " + p);
    }
    for (const auto& e : fs::directory_iterator(scratch.path(), ec))
        if (e.path() != zip && e.path() != out) vl::test::fuzz_broken("zip", "written beside the folder: " + e.path().string());
    fs::remove_all(out, ec);
    return 0;
}
