/*
 * Holds the storage for the GL function pointers and fills it from the table in the header, so
 * definitions, loading and declarations come from the same rows. gl_load() overwrites the pointers
 * through the caller's lookup, and has_extension() then queries the context through two of them.
 * The pointers are namespace-wide state, so gl_load() has to come first.
 */
#include "platform/gl_api.h"

#include <cstring>

namespace vl::gl {

#define VL_GL_DEFINE(type, name, required) type name = nullptr;
// The null start value lets code test whether a pointer has been loaded, as has_extension() does.
VL_GL_FUNCS(VL_GL_DEFINE)
#undef VL_GL_DEFINE

bool gl_load(void* (*lookup)(const char* name), std::string* missing) {
    // Only ever cleared, never set back: a missing required entry doesn't stop the loading, so one
    // run collects every missing name.
    bool ok = true;
// The # operator turns the row's name into text, so the row DrawArrays looks up "glDrawArrays". A
// null result is still stored, which also clears a pointer left by an earlier load. Names are
// appended to `missing` without emptying it first: with Enable and Disable absent, an empty string
// becomes "glEnable, glDisable". `missing` may be null when the caller wants only the answer.
#define VL_GL_LOAD(type, name, required)                                      \
    name = reinterpret_cast<type>(lookup("gl" #name));                        \
    if (!name && required) {                                                  \
        ok = false;                                                           \
        if (missing) *missing += (missing->empty() ? "gl" : ", gl") + std::string(#name); \
    }
    VL_GL_FUNCS(VL_GL_LOAD)
#undef VL_GL_LOAD
    return ok;
}

// Compares whole names, case included, so the caller passes the full string with its GL_ prefix.
// Nothing is cached: each call walks the context's list again until it finds a match.
bool has_extension(const char* name) {
    // Before gl_load() has filled these two pointers the answer is false rather than a call
    // through null.
    if (!GetIntegerv || !GetStringi) return false;
    // Starts at 0 so that a query that writes nothing leaves the loop with no entries to visit.
    GLint n = 0;
    GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        // Extensions are read one by one by index because core profiles no longer accept
        // GL_EXTENSIONS in glGetString.
        const char* e = reinterpret_cast<const char*>(GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        // GetStringi returns null on an error, and strcmp must not be given null.
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

}  // namespace vl::gl
