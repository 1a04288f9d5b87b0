/*
 * Builds and tears down a script machine and carries out its calls, both to byte-code functions
 * and to native ones. A script call gets a fresh Frame, filled from the function's flags and
 * parameters, and exec then runs it; a native call goes straight to the stored callable. construct
 * builds on prototype_of and call. The destructor relies on tracker_, so work that may create
 * objects is done under an Active for this machine. Failures end in fail or missing, and the
 * caller still receives a usable value.
 */
#include "ui/as_machine.h"

#include <cstdio>

#include "ui/as_detail.h"

namespace vl::as {

Vm::Vm() {
    Active active(*this);
    global = make_object();
    install_globals(*this);
}

Vm::~Vm() {
    // Empty every object this machine made and is still alive, so that reference cycles among them go. A
    // function kept elsewhere loses its code, whose strings belong to the movie: calling it gives undefined.
    std::vector<std::shared_ptr<Object>> live;
    live.reserve(tracker_.made.size() + 1);
    for (const std::weak_ptr<Object>& w : tracker_.made)
        if (auto o = w.lock()) live.push_back(std::move(o));
    std::vector<Value> dropped;
    // The strong references in live keep the objects in place while their contents move to
    // dropped. Nothing is released until all of them are empty, so letting go of a long chain of
    // objects does not recurse from one to the next.
    for (const std::shared_ptr<Object>& o : live) {
        for (auto& [name, v] : o->props) dropped.push_back(std::move(v));
        o->props.clear();
        for (Value& v : o->items) dropped.push_back(std::move(v));
        o->items.clear();
        dropped.push_back(Value::object(std::move(o->clip)));
        dropped.push_back(Value::object(std::move(o->scope)));
        dropped.push_back(Value::object(std::move(o->proto)));
        o->params.clear();
        o->native = nullptr;
        o->code.reset();  // its string table goes with the movie
    }
    classes.clear();
    dropped.clear();
    live.clear();
}

void Vm::fail(const std::string& text) {
    if (error.empty()) error = text;
    // Counts past the printing limit too: the 20th message (n == 19) carries the closing note and
    // later ones are silent.
    const int32_t n = fail_count++;
    if (n < 20) std::fprintf(stderr, "avm1: %s%s\n", text.c_str(), n == 19 ? " (no more messages)" : "");
}

void Vm::missing(const std::string& name) {
    for (const std::string& m : missing_names)
        if (m == name) return;
    missing_names.push_back(name);
    std::fprintf(stderr, "avm1: %s not implemented\n", name.c_str());
}

Value Vm::call(const Value& function, const Value& this_value, const std::vector<Value>& args) {
    if (!function.callable()) return {};
    Active active(*this);
    const std::shared_ptr<Object> fn = function.obj;  // kept alive even if the call rebinds its name
    if (fn->kind == kNative) return fn->native ? fn->native(*this, this_value, args) : Value{};
    // Native calls have returned by now and don't count. With depth at 64 a 65th nested call still
    // runs; at 65 the call gives undefined.
    if (depth >= kCallDepthLimit) {
        fail("call depth limit");
        return {};
    }
    if (!fn->code) return {};

    Frame frame;
    frame.this_value = this_value;
    frame.clip = fn->clip;
    frame.scope = make_object();
    // Links to the scope stored in the function, not to the caller's, so free names resolve where
    // the function was defined.
    frame.scope->scope = fn->scope;
    Value arguments = Value::object(make_array(args));
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : Value{}; };

    if (fn->is_function2) {
        size_t r = std::max<size_t>(fn->registers, 1);
        // Parameter registers come from the movie and may exceed the declared count: with 3
        // registers and a parameter in register 5, r becomes 6 and 14 are allocated. The 8 extra
        // also cover the at most six preloaded values below.
        for (const Param& p : fn->params) r = std::max<size_t>(r, size_t{p.reg} + 1);
        frame.registers.resize(r + 8);
        // Preloaded values fill registers from 1 upward without gaps: if just 0x0001 and 0x0040
        // are set, this goes to 1 and root to 2. The order of these tests is therefore part of the
        // calling convention. Parameters are stored afterwards and win a shared register.
        size_t next = 1;
        const uint16_t f = fn->flags;
        if (f & 0x0001) frame.registers[next++] = this_value;
        if (f & 0x0004) frame.registers[next++] = arguments;
        if (f & 0x0010) {
            Value super;
            if (this_value.is_object() && this_value.obj->proto)
                if (const Value* c = this_value.obj->proto->find("__constructor__")) super = *c;
            frame.registers[next++] = super;
        }
        if (f & 0x0040) frame.registers[next++] = Value::object(root);
        if (f & 0x0080)
            frame.registers[next++] = this_value.is_object() ? get_member(this_value, Value("_parent")) : Value{};
        if (f & 0x0100) frame.registers[next++] = Value::object(global);
        if (!(f & 0x0008)) frame.scope->put("arguments", arguments);
        for (size_t i = 0; i < fn->params.size(); ++i) {
            const Param& p = fn->params[i];
            if (p.reg)
                frame.registers[p.reg] = arg(i);
            else
                frame.scope->put(p.name, arg(i));
        }
    } else {
        frame.registers.resize(4);
        frame.scope->put("arguments", arguments);
        for (size_t i = 0; i < fn->params.size(); ++i) frame.scope->put(fn->params[i].name, arg(i));
    }

    ++depth;
    Value result = exec(fn->code, fn->start, fn->end, frame);
    --depth;
    return result;
}

Value Vm::construct(const Value& function, const std::vector<Value>& args) {
    Active active(*this);
    if (!function.callable()) return Value::object(make_object());
    auto o = make_object();
    // Linked before the call, so that the constructor body can already use inherited methods.
    o->proto = prototype_of(function);
    o->put("__constructor__", function);
    const Value self = Value::object(o);
    Value r = call(function, self, args);
    // An object returned by a script function replaces the new one. A native's result is dropped,
    // so a native constructor has to work on the this value it is given.
    if (r.is_object() && function.obj->kind == kFunction) return r;
    return self;
}

std::shared_ptr<Object> Vm::prototype_of(const Value& function) {
    if (!function.callable()) return nullptr;
    Object& fn = *function.obj;
    // A stored prototype that isn't an object is replaced by a new one below. Function and
    // prototype then refer to each other, a cycle that lasts until the machine's destructor
    // empties them.
    if (const Value* p = fn.find("prototype"))
        if (p->is_object()) return p->obj;
    Active active(*this);
    auto proto = make_object();
    proto->put("constructor", function);
    fn.put("prototype", Value::object(proto));
    return proto;
}

const Value* Vm::class_of(const std::string& name) const {
    for (const auto& [n, v] : classes)
        if (n == name) return &v;
    return nullptr;
}

}  // namespace vl::as
