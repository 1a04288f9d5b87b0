// Shared by the script machine's tests: a program assembled with AsAsm and kept alive with its string
// table, and a clip host that records what the machine asks of it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/lmb_writer.h"
#include "ui/as_machine.h"

namespace vl::test {

using as::Value;

// One assembled block. Keep it alive as long as the machine that ran it (functions it defined refer to
// its code and strings): declare it before the machine.
struct Program {
    std::vector<std::string> strings;
    std::shared_ptr<const as::Code> code;

    Program() = default;
    explicit Program(const AsAsm& a) { set(a); }
    void set(const AsAsm& a) {
        strings = a.strings();
        code = as::make_code(a.bytes(), strings);
    }
    Value run(as::Vm& vm, const std::shared_ptr<as::Object>& clip = nullptr) const { return vm.run(code, clip); }
};

inline std::string text(const Value& v) { return as::to_string(v); }
// The value with its type: "u:", "l:" (null), "b:", "n:", "s:" or "o:" before its text.
inline std::string tagged(const Value& v) { return std::string(1, "ulbnso"[v.type % 6]) + ":" + text(v); }

// Answers clip_get for the names in `props`, clip_set for names starting with "_" (stored into `props`),
// clip_call for the names in `methods` (answering `call_result`), and records every call.
struct RecordingHost : as::ClipHost {
    std::map<std::string, Value> props;
    std::vector<std::string> methods;
    Value call_result;
    std::vector<std::string> log;  // "get name", "set name=value", "call name(a,b)"
    bool cxform = false;
    std::array<int16_t, 4> mul{256, 256, 256, 256}, add{0, 0, 0, 0};

    bool clip_get(const std::shared_ptr<as::Object>&, const std::string& name, Value& out) override {
        log.push_back("get " + name);
        auto it = props.find(name);
        if (it == props.end()) return false;
        out = it->second;
        return true;
    }
    bool clip_set(const std::shared_ptr<as::Object>&, const std::string& name, const Value& v) override {
        if (name.empty() || name[0] != '_') return false;
        log.push_back("set " + name + "=" + text(v));
        props[name] = v;
        return true;
    }
    bool clip_call(const std::shared_ptr<as::Object>&, const std::string& name, const std::vector<Value>& args,
                   Value& result) override {
        std::string line = "call " + name + "(";
        for (size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + tagged(args[i]);
        log.push_back(line + ")");
        for (const std::string& m : methods)
            if (m == name) {
                result = call_result;
                return true;
            }
        return false;
    }
    bool clip_cxform(const std::shared_ptr<as::Object>&, std::array<int16_t, 4>& m,
                     std::array<int16_t, 4>& a) override {
        if (!cxform) return false;
        m = mul;
        a = add;
        return true;
    }
    bool clip_set_cxform(const std::shared_ptr<as::Object>&, const std::array<int16_t, 4>& m,
                         const std::array<int16_t, 4>& a) override {
        mul = m;
        add = a;
        log.push_back("cxform");
        return true;
    }

    // A clip object bound to this host.
    std::shared_ptr<as::Object> clip() {
        auto c = as::make_object();
        c->kind = as::kClip;
        c->host = this;
        c->inst = this;
        return c;
    }
};

}  // namespace vl::test
