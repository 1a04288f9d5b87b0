// vl::as::Vm, one script machine of a layout movie: its global object and class registry, the byte-code
// interpreter (run, exec), member access, calls and construction, the built-in methods, and the two
// diagnostics fail and missing. Every movie player owns one, so script globals are per movie.
//
// A script failure never stops a movie: the failing operation gives undefined (or its stated default)
// and the movie plays on; "avm1: " lines on standard error are the only trace of most failures (at most
// 20 per machine). Bounds: 49,999,999 actions per outermost run, 65 nested script calls, 64 prototype
// links per walk; and, so that a malformed movie cannot exhaust memory, kMaxStack operand values per
// activation, kMaxArrayLength elements per array and kMaxStringBytes per built string.
//
// Destroying a machine empties every object made while it ran (properties, elements and links), which
// releases the reference cycles scripts make. Values a host keeps beyond the machine keep their objects,
// but emptied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/as_value.h"

namespace vl::as {

constexpr uint64_t kStepLimit = 50'000'000;    // the action that reaches it is not executed
constexpr int32_t kCallDepthLimit = 65;         // script-function calls in progress at once
constexpr int kProtoWalk = 64;                  // objects looked at along a prototype chain
constexpr size_t kMaxArrayLength = 10'000'000;  // arrays never grow past it
constexpr size_t kMaxStack = size_t{1} << 20;   // operand values of one activation

class Vm {
public:
    // One activation of byte code.
    struct Frame {
        std::vector<Value> registers;
        std::shared_ptr<Object> scope;  // the activation object of a function call; empty at the top level
        std::shared_ptr<Object> clip;   // the target clip
        Value this_value;
        std::vector<Value> stack;
    };

    std::shared_ptr<Object> global;
    std::shared_ptr<Object> root;                       // the main timeline's clip, once the movie started
    std::vector<std::pair<std::string, Value>> classes;  // registerClass entries in order
    std::string error;                                  // the first failure
    bool trace = false;                                 // prints "trace: " and "LogMes: " lines when on
    uint64_t actions = 0;                               // actions executed over the machine's life
    int32_t depth = 0;                                  // script calls in progress
    uint32_t exec_depth = 0;                            // interpreter activations in progress
    uint64_t steps = 0;                                 // actions of the current outermost run
    uint64_t step_limit = kStepLimit;                   // tools and tests may lower it
    int32_t fail_count = 0;
    std::vector<std::string> missing_names;

    Vm();
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    // Runs a whole block with the clip (may be empty) as target and this: 4 registers, no scope.
    Value run(const std::shared_ptr<const Code>& code, const std::shared_ptr<Object>& clip);
    // Runs the actions of `code` from byte `start` while the program counter is below `end`; the value of
    // a Return, else undefined.
    Value exec(const std::shared_ptr<const Code>& code, uint64_t start, uint64_t end, Frame& frame);

    // Reports a failure: the first text is kept in `error`; the first 20 go to standard error.
    void fail(const std::string& text);
    // Reports a built-in that the machine does not provide, once per name.
    void missing(const std::string& name);

    Value get_member(const Value& object, const Value& key);
    void set_member(const Value& object, const Value& key, const Value& value);
    Value transform_get(Object& transform, const std::string& name);
    bool transform_set(Object& transform, const std::string& name, const Value& value);

    Value call(const Value& function, const Value& this_value, const std::vector<Value>& args);
    Value construct(const Value& function, const std::vector<Value>& args);
    // The function's prototype object, made on first use; empty for anything but a function or native.
    std::shared_ptr<Object> prototype_of(const Value& function);
    // The value registered under the name, or null; valid until the next registration.
    const Value* class_of(const std::string& name) const;
    Value call_method(const Value& object, const Value& name, const std::vector<Value>& args);

    // The variable lookup of a frame: _global, _root, this, the scope chain, the clip (its host, own
    // properties and prototypes), then the globals.
    Value lookup_variable(const Frame& frame, const std::string& name);

    static double to_number(const Value& v) { return as::to_number(v); }
    static bool to_bool(const Value& v) { return as::to_bool(v); }
    static std::string to_string(const Value& v) { return as::to_string(v); }

private:
    friend class Exec;
    friend struct Active;
    detail::Tracker tracker_;
};

}  // namespace vl::as
