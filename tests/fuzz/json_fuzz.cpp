// libFuzzer target: the two JSON readers (the lenient one of pack manifests and the strict one of the
// program's own files and web answers) and the writer: every text read back from a document survives
// being written and read again.
#include <string>

#include "data/json.h"
#include "fuzz/fuzz_files.h"
#include "service/mj.h"

namespace {

void check_strings(const vl::mj::Value& v) {
    const auto round_trip = [](const std::string& text) {
        vl::mj::Value back;
        if (!vl::mj::parse(vl::json_quote(text), back, nullptr) || back.kind != vl::mj::Value::String ||
            back.text != text)
            vl::test::fuzz_broken("json", "a text does not survive writing and reading");
        vl::JParse p{vl::json_quote(text)};
        if (p.value(0).text != text || !p.ok) vl::test::fuzz_broken("json", "the manifest reader reads a text otherwise");
    };
    if (v.kind == vl::mj::Value::String) round_trip(v.text);
    for (const vl::mj::Value& item : v.items) check_strings(item);
    for (const vl::mj::Member& m : v.members) {
        round_trip(m.first);
        check_strings(m.second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    vl::JParse lenient{text};
    lenient.value(0);
    if (lenient.pos > text.size()) vl::test::fuzz_broken("json", "the manifest reader went past the end");

    vl::mj::Value v;
    std::string error;
    if (vl::mj::parse(text, v, &error)) {
        check_strings(v);
    } else if (error.find(" at byte ") == std::string::npos) {
        vl::test::fuzz_broken("json", "a failure without its place: " + error);
    }
    return 0;
}
