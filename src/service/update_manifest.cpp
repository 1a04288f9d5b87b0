/*
 * Turns the text of a release manifest into the size and digest that one package must match. The
 * version and the package name are checked first, and every refusal comes back as a sentence for
 * the user.
 */
#include "service/update_manifest.h"

#include "base/text.h"
#include "service/mj.h"

namespace vl {

// On a bad digit the bytes before it have already been written to out. "a3" gives 10 * 16 + 3 =
// 163.
bool from_hex(const std::string& text, unsigned char* out, size_t n) {
    if (text.size() != 2 * n) return false;
    for (size_t i = 0; i < n; ++i) {
        const int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

std::string read_update_manifest(const std::string& text, const std::string& tag, const std::string& name,
                                 ManifestEntry& out) {
    mj::Value top;
    std::string perr;
    if (!mj::parse(text, top, &perr) || top.kind != mj::Value::Object) return "the manifest is not JSON (" + perr + ")";
    const std::string version = mj::text_of(top, "version");
    // An exact comparison, so a genuine manifest of another release is not accepted for this tag.
    if (version != tag) return "the manifest is for " + version + ", not " + tag;
    const mj::Value* entry = nullptr;
    if (const mj::Value* files = mj::member(top, "files", mj::Value::Array))
        for (const mj::Value& f : files->items)
            if (f.kind == mj::Value::Object && mj::text_of(f, "name") == name) {
                // Points into the parsed tree, which lives until the function returns; the first
                // entry with the name wins.
                entry = &f;
                break;
            }
    if (!entry) return "the manifest does not list " + name;
    const mj::Value* size_v = mj::member(*entry, "size", mj::Value::Number);
    const double size_d = size_v ? size_v->number : -1;
    // The upper bound stays below the int64_t maximum, about 9.22e18, so the cast is defined; a
    // fraction is cut off.
    out.size = size_d >= 1 && size_d < 9.2e18 ? static_cast<int64_t>(size_d) : -1;
    if (out.size < 1 || !from_hex(mj::text_of(*entry, "sha512"), out.sha512, 64))
        return "the manifest's entry for " + name + " has no size / sha512";
    return "";
}

}  // namespace vl
