// libFuzzer target: the message database's scanner (message records with quoted keys and texts, the
// table of English translations in long brackets). The reader's file is compiled in whole, so that the
// database is built from each input in memory as the program builds it from the file.
#include "data/msgdb.cpp"

#include "fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl::MsgDb d(size);
    vl::fill_db(std::string_view(reinterpret_cast<const char*>(data), size), d);
    for (size_t n = 0; n < d.keys.size(); ++n) {
        const auto first = d.index.find(d.keys[n]);
        if (first == d.index.end() || first->second < 0 || static_cast<size_t>(first->second) > n)
            vl::test::fuzz_broken("msgdb", "a definition without its first number");
        if (d.keys[static_cast<size_t>(first->second)] != d.keys[n]) vl::test::fuzz_broken("msgdb", "a number names another key");
        if (d.texts.find(d.keys[n]) == d.texts.end()) vl::test::fuzz_broken("msgdb", "a key without its text");
    }
    if (d.index.size() != d.texts.size()) vl::test::fuzz_broken("msgdb", "keys and texts differ in number");
    return 0;
}
