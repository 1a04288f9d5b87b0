// libFuzzer target: layout movies (the XMD container of an LMD file and its LMB tag stream: tables,
// characters, shapes, timelines, labels, actions). A raw input that is no container is read as a stream.
#include <span>
#include <string>

#include "data/xmd.h"
#include "fuzz/fuzz_files.h"
#include "ui/lmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<vl::XmdEntry> entries = vl::xmd_entries(std::span<const uint8_t>(data, size));
    const uint8_t* stream = data;
    size_t length = size;
    if (!entries.empty()) {
        if (entries[0].offset > size || entries[0].size > size - entries[0].offset)
            vl::test::fuzz_broken("lmd", "entry outside the file");
        stream = data + entries[0].offset;
        length = entries[0].size;
    }
    vl::Lmd lmd;
    std::string error;
    if (!vl::lmb_parse(stream, length, lmd, error)) {
        if (error.empty()) vl::test::fuzz_broken("lmd", "refused without a message");
        return 0;
    }
    if (lmd.lmb_size > length) vl::test::fuzz_broken("lmd", "stream size beyond the input");
    for (const auto& [id, c] : lmd.characters) {
        if (c.id != id) vl::test::fuzz_broken("lmd", "a character under another id");
        for (const vl::LmdGraphic& g : c.graphics) {
            if (g.indices.size() % 3) vl::test::fuzz_broken("lmd", "indices are not whole triangles");
            for (uint16_t i : g.indices)
                if (i >= g.vertices.size()) vl::test::fuzz_broken("lmd", "an index beyond the vertices");
        }
    }
    return 0;
}
