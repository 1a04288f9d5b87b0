// libFuzzer target: the saved cards list (cards.json in the user folder). Whatever the file holds, the
// list read keeps card numbers of the card rules and chip ids within their bound, and a list written by the
// program reads back as the same text.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_files.h"
#include "flow/card/card_identity.h"
#include "service/saved_cards.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) vl::test::fuzz_broken("saved_cards", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool home = setenv("HOME", vl::test::fuzz_scratch().path().c_str(), 1) == 0;
    check(home, "no scratch home");
    const std::string path = vl::card_list_file();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    vl::test::fuzz_write(path, data, size);
    std::string error;
    const vl::CardList list = vl::card_list_load("12345678901234567890", "", &error);
    for (const vl::SavedCard& card : list.cards) {
        check(vl::valid_access_code(card.code), "a card number outside the card rules kept");
        check(card.chip.size() <= 32, "a chip id beyond its bound kept");
    }
    const std::string text = vl::card_list_text(list);
    vl::test::fuzz_write(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    check(vl::card_list_text(vl::card_list_load("", "", nullptr)) == text, "a list does not survive writing and reading");
    return 0;
}
