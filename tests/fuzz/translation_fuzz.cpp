// libFuzzer target: the translation files' tolerant reader. The input is one file's text; whatever it
// reads goes into the zh-CN table, whose lookups must then answer without fault.
#include <string>
#include <string_view>

#include "data/lang.h"
#include "data/translation_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vl::lang_read_text("fuzz.json", text);
    // Keys and sources that a short input can name.
    const std::string head(text.substr(0, std::min<size_t>(size, 8)));
    vl::lang_text(head, head);
    vl::lang_text_by_source(head);
    return 0;
}
