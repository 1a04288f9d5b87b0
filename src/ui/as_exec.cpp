// The byte-code interpreter: the main loop with its step limit, the stack, register and jump actions,
// Push, variables and target paths, clip control, functions, objects and calls, and the operators.
//
// Operand bytes are read where the action says, also past the end of the stretch being run (a function
// body's operands may reach into what follows); an action or Push entry that runs past the end of the
// code bytes is malformed and ends the block silently.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/as_detail.h"
#include "ui/as_ops.h"

namespace vl::as {

namespace {

// The position is the property number a script passes, so the order is fixed, and the count must
// match the range test in Exec::property.
const char* const kPropertyNames[22] = {
    "_x",     "_y",         "_xscale",    "_yscale",   "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height",    "_rotation",  "_target",   "_framesloaded", "_name",        "_droptarget",
    "_url",   "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse",      "_ymouse",
};

// Counts popped as numbers: at least 0, NaN as 0, truncated toward zero.
double pop_count_value(double n) { return std::isnan(n) || n < 0 ? 0 : std::trunc(n); }

}  // namespace

// Runs one stretch of a code block against a frame owned by the caller. Malformed input is met in
// two ways: operand reads return false, which ends the block, while pops from an empty stack give
// undefined and let it go on.
class Exec {
public:
    Exec(Vm& vm, const std::shared_ptr<const Code>& code, Vm::Frame& frame)
        : vm_(vm), shared_(code), bytes_(code->bytes.data()), size_(code->bytes.size()), f_(frame) {}

    Value run(uint64_t start, uint64_t end);

private:
    Value pop() {
        if (f_.stack.empty()) return {};
        Value v = std::move(f_.stack.back());
        f_.stack.pop_back();
        return v;
    }
    void push(Value v) { f_.stack.push_back(std::move(v)); }
    // The topmost value becomes the first argument. The loop also stops at an empty stack, so a
    // count of 1000 with two values left gives two arguments and no long loop.
    std::vector<Value> pop_args(double n) {
        std::vector<Value> args;
        for (double k = pop_count_value(n); k > 0 && !f_.stack.empty(); --k) args.push_back(pop());
        return args;
    }
    // The count lies on top of the arguments it counts.
    std::vector<Value> pop_counted_args() { return pop_args(to_number(pop())); }

    // Operand reads: false when the bytes lie past the code.
    bool u8(uint64_t at, uint8_t& v) const {
        if (at >= size_) return false;
        v = bytes_[at];
        return true;
    }
    // Low byte first, put together by hand so that it does not depend on alignment.
    bool u16(uint64_t at, uint16_t& v) const {
        if (at + 2 > size_) return false;
        v = static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
        return true;
    }
    template <class T>
    bool raw(uint64_t at, T& v) const {
        if (at + sizeof(T) > size_) return false;
        // Operands may start at an odd address, so the bytes are copied instead of read through a
        // cast pointer.
        std::memcpy(&v, bytes_ + at, sizeof(T));
        return true;
    }
    // An index past the table, or code without a table, gives the empty string, which
    // define_function in turn treats as "no name".
    std::string string_at(uint32_t index) const {
        const std::vector<std::string>* t = shared_->strings;
        return t && index < t->size() ? (*t)[index] : std::string();
    }

    Value clip_value() const { return f_.clip ? Value::object(f_.clip) : Value{}; }
    // The host's result is dropped, because these actions leave nothing on the stack. Without a
    // clip or host the action does nothing.
    void clip_control(const char* method, std::vector<Value> args) {
        if (!f_.clip || !f_.clip->host) return;
        Value out;
        f_.clip->host->clip_call(f_.clip, method, args, out);
    }
    // The length is tested before the append, so the oversized string is never built. On failure
    // the undefined result is still pushed by the caller, which keeps the stack balanced.
    Value string_or_fail(std::string&& a, const std::string& b) {
        if (a.size() + b.size() > kMaxStringBytes) {
            vm_.fail("string too long");
            return {};
        }
        a += b;
        return Value::string(std::move(a));
    }

    bool push_entries(uint64_t at, uint64_t stop);
    bool define_function(uint8_t code, uint64_t op, uint64_t& pc);
    void set_variable();
    void delete_variable();
    void property(bool set);
    void call_function();
    void new_object();
    void new_method();
    void init_object();
    void instance_of();
    void extends();
    bool numbers_in_place(uint8_t code);
    void op_binary(uint8_t code);

    Vm& vm_;
    const std::shared_ptr<const Code> shared_;  // kept alive while it runs
    const uint8_t* bytes_;
    uint64_t size_;
    Vm::Frame& f_;
};

// Runs a whole block as clip code: the frame has no scope, so variables it defines become members
// of the clip, and `this` is the clip. The four registers are a start; StoreRegister adds more on
// demand.
Value Vm::run(const std::shared_ptr<const Code>& code, const std::shared_ptr<Object>& clip) {
    Frame frame;
    frame.registers.resize(4);
    frame.clip = clip;
    frame.this_value = Value::object(clip);
    if (!code) return {};
    return exec(code, 0, code->bytes.size(), frame);
}

Value Vm::exec(const std::shared_ptr<const Code>& code, uint64_t start, uint64_t end, Frame& frame) {
    struct Depth {
        explicit Depth(Vm& vm) : vm(vm) {
            // Only the outermost entry resets the step count. A function called from running code
            // enters at depth 1 or more and spends the same budget, so recursion cannot renew it.
            if (vm.exec_depth++ == 0) vm.steps = 0;
        }
        ~Depth() { --vm.exec_depth; }
        Vm& vm;
    } depth_guard(*this);
    if (!code) return {};
    // Objects made during the run are recorded by this machine; the previous one is put back when
    // the scope ends, which lets machines nest on a thread.
    Active active(*this);
    return Exec(*this, code, frame).run(start, end);
}

// Fetches an action, moves `pc` past it, then executes it, so jumps and function bodies count from
// the following action. Just the Return action gives a value; the other ways out give undefined.
Value Exec::run(uint64_t start, uint64_t end) {
    uint64_t pc = start;
    while (pc < end) {
        // `end` can lie past the code, since a function's body size is taken as written, and a
        // jump can land there too.
        if (pc >= size_) return {};
        // `actions` is not reset between runs and drives GetTime; `steps` is the part held against
        // the limit.
        ++vm_.actions;
        if (++vm_.steps >= vm_.step_limit) {
            vm_.fail("step limit");
            return {};
        }
        if (f_.stack.size() > kMaxStack) {
            vm_.fail("stack overflow");
            return {};
        }
        const uint64_t at = pc;
        const uint8_t code = bytes_[pc];
        uint64_t op = 0, len = 0;
        // Codes from 0x80 up carry a 16-bit length. For the bytes 96 05 00 at pc 10, len is 5, op
        // is 13 and pc becomes 18.
        if (code < 0x80) {
            pc += 1;
        } else {
            // The three header bytes must lie inside the stretch; the operands need only lie
            // inside the code.
            if (pc + 3 > end || pc + 3 > size_) return {};
            len = static_cast<uint64_t>(bytes_[pc + 1] | bytes_[pc + 2] << 8);
            op = pc + 3;
            pc = op + len;
            if (pc > size_) return {};
        }

        switch (code) {
        case 0x00: return {};  // End
        case 0x3E: return pop();  // Return
        case 0x17: pop(); break;  // Pop
        case 0x4C: push(f_.stack.empty() ? Value{} : f_.stack.back()); break;  // PushDuplicate
        case 0x4D:  // StackSwap
            if (f_.stack.size() >= 2) std::swap(f_.stack[f_.stack.size() - 1], f_.stack[f_.stack.size() - 2]);
            break;
        // The value stays on the stack. The register number is one byte, so the registers grow to
        // 256 at most.
        case 0x87: {  // StoreRegister
            uint8_t r;
            if (!u8(op, r)) return {};
            if (r >= f_.registers.size()) f_.registers.resize(size_t{r} + 1);
            f_.registers[r] = f_.stack.empty() ? Value{} : f_.stack.back();
            break;
        }
        case 0x96:  // Push
            if (!push_entries(op, op + len)) return {};
            break;
        case 0x99:    // Jump
        case 0x9D: {  // If
            int16_t off;
            if (!raw(op, off)) return {};
            // The condition is popped by If alone; when it is false, pc already points at the next
            // action.
            if (code == 0x9D && !to_bool(pop())) break;
            // Relative to the end of the jump: with pc at 20, an offset of -12 goes on at 8. A
            // target at or past `end` finishes the loop normally.
            const int64_t target = int64_t(pc) + off;
            if (target < 0) return {};
            pc = uint64_t(target);
            break;
        }

        // Clip control.
        case 0x04: clip_control("nextFrame", {}); break;
        case 0x05: clip_control("prevFrame", {}); break;
        case 0x06: clip_control("play", {}); break;
        case 0x07: clip_control("stop", {}); break;
        case 0x81: {  // GotoFrame
            uint16_t n;
            if (!u16(op, n)) return {};
            // The operand counts frames from 0 and the clip call from 1, so operand 0 asks for
            // frame 1.
            clip_control("gotoAndStop", {Value::number(double(n) + 1)});
            break;
        }
        case 0x8C: {  // GoToLabel
            uint16_t i;
            if (!u16(op, i)) return {};
            clip_control("gotoAndStop", {Value::string(string_at(i))});
            break;
        }
        case 0x9F: {  // GotoFrame2
            uint8_t flags;
            uint16_t bias = 0;
            // Bit 1 of the flags says that a 16-bit bias follows the flag byte; without it there
            // is nothing more to read.
            if (!u8(op, flags) || ((flags & 2) && !u16(op + 1, bias))) return {};
            Value frame = pop();
            // The bias applies to frame numbers only; a label passes unchanged. Flags 3, bias 10
            // and a popped 5 give gotoAndPlay(15).
            if (frame.type == kNumber && (flags & 2)) frame.num += bias;
            clip_control(flags & 1 ? "gotoAndPlay" : "gotoAndStop", {std::move(frame)});
            break;
        }

        // Variables.
        case 0x1C: {  // GetVariable
            const std::string name = to_string(pop());
            push(vm_.lookup_variable(f_, name));
            break;
        }
        case 0x1D: set_variable(); break;
        // Writes to the innermost scope even when an outer one has the name, which is how a local
        // hides an outer variable. Code without a scope writes to the clip instead.
        case 0x3C: {  // DefineLocal
            Value v = pop();
            const std::string name = to_string(pop());
            if (f_.scope)
                f_.scope->put(name, std::move(v));
            else if (f_.clip)
                vm_.set_member(clip_value(), Value::string(name), v);
            break;
        }
        case 0x41: {  // DefineLocal2
            const std::string name = to_string(pop());
            // A declaration without a value keeps the value of a name that the scope already has.
            if (f_.scope && !f_.scope->find(name)) f_.scope->put(name, {});
            break;
        }
        case 0x3A: {  // Delete
            const std::string name = to_string(pop());
            const Value obj = pop();
            if (obj.is_object()) {
                auto& props = obj.obj->props;
                for (auto it = props.begin(); it != props.end(); ++it)
                    if (it->first == name) {
                        // Erasing invalidates the iterator, so the loop must end here.
                        props.erase(it);
                        break;
                    }
            }
            // The result is true whether or not a property was removed.
            push(Value::boolean(true));
            break;
        }
        case 0x3B: delete_variable(); break;
        case 0x22: property(false); break;
        case 0x23: property(true); break;
        case 0x26: {  // Trace
            // Popped even with tracing off, so that the switch cannot change how a script runs.
            const Value v = pop();
            if (vm_.trace) std::fprintf(stderr, "trace: %s\n", to_string(v).c_str());
            break;
        }
        // Time comes from the number of actions run, not from a clock, so it does not depend on
        // the machine's speed: 2500 actions give 2.
        case 0x34: push(Value::number(std::floor(double(vm_.actions) / 1000))); break;  // GetTime

        // Functions, objects and calls.
        case 0x9B:
        case 0x8E:
            // `pc` is passed by reference and comes back past the body, which is therefore skipped
            // now and run only when called.
            if (!define_function(code, op, pc)) return {};
            break;
        case 0x3D: call_function(); break;
        case 0x52: {  // CallMethod
            // From the top: name, object, argument count, arguments. The pops must keep this
            // order.
            Value name = pop();
            Value obj = pop();
            std::vector<Value> args = pop_counted_args();
            push(vm_.call_method(obj, name, args));
            break;
        }
        case 0x40: new_object(); break;
        case 0x53: new_method(); break;
        case 0x42: push(Value::object(make_array(pop_counted_args()))); break;  // InitArray
        case 0x43: init_object(); break;
        case 0x4E: {  // GetMember
            Value name = pop();
            Value obj = pop();
            push(vm_.get_member(obj, name));
            break;
        }
        // Value, name and object come off in that order, and nothing is pushed back.
        case 0x4F: {  // SetMember
            Value v = pop();
            Value name = pop();
            Value obj = pop();
            vm_.set_member(obj, name, v);
            break;
        }
        case 0x54: instance_of(); break;
        case 0x69: extends(); break;

        // One-operand operators.
        case 0x12: push(Value::boolean(!to_bool(pop()))); break;                 // Not
        // Counts the bytes of the string, not its characters.
        case 0x14: push(Value::number(double(to_string(pop()).size()))); break;  // StringLength
        case 0x4A: push(Value::number(to_number(pop()))); break;                 // ToNumber
        case 0x4B: push(Value::string(to_string(pop()))); break;                 // ToString
        case 0x18: {                                                             // ToInteger
            const double x = to_number(pop());
            // Rounds toward zero, so -2.7 becomes -2; NaN becomes 0.
            push(Value::number(std::isnan(x) ? 0 : std::trunc(x)));
            break;
        }
        case 0x50:  // Increment
        case 0x51:  // Decrement
            // A number on top is changed in place, sparing loop counters a pop and a push; another
            // type is converted first.
            if (!f_.stack.empty() && f_.stack.back().type == kNumber)
                f_.stack.back().num += code == 0x50 ? 1 : -1;
            else
                push(Value::number(to_number(pop()) + (code == 0x50 ? 1 : -1)));
            break;
        case 0x44: push(Value(type_of(pop()))); break;                // TypeOf

        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11:
        case 0x13: case 0x21: case 0x3F: case 0x47: case 0x48: case 0x49: case 0x60: case 0x61:
        case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67:
            op_binary(code);
            break;

        default: {
            char text[64];
            // `at` is the start of the action; pc has already moved past it.
            std::snprintf(text, sizeof text, "opcode 0x%02x at %zu not implemented", code, static_cast<size_t>(at));
            vm_.fail(text);
            return {};
        }
        }
    }
    return {};
}

// Pushes the entries in order, each a type byte followed by its operand. The caller has checked
// that `stop` is within the code, so the type byte can be read directly; operands are checked one
// by one. Entries pushed before a failure stay on the stack.
bool Exec::push_entries(uint64_t at, uint64_t stop) {
    while (at < stop) {
        const uint8_t type = bytes_[at];
        switch (type) {
        // Both types carry a 16-bit string index; type 8 is the short form with one byte.
        case 0:
        case 9: {
            uint16_t i;
            if (!u16(at + 1, i)) return false;
            push(Value::string(string_at(i)));
            at += 3;
            break;
        }
        case 8: {
            uint8_t i;
            if (!u8(at + 1, i)) return false;
            push(Value::string(string_at(i)));
            at += 2;
            break;
        }
        case 1: {
            float x;
            if (!raw(at + 1, x)) return false;
            push(Value::number(x));
            at += 5;
            break;
        }
        case 2: push(Value::null()); at += 1; break;
        case 3: push({}); at += 1; break;
        case 4: {
            uint8_t r;
            if (!u8(at + 1, r)) return false;
            // Reading a register that does not exist gives undefined and, unlike StoreRegister,
            // does not create it.
            push(r < f_.registers.size() ? f_.registers[r] : Value{});
            at += 2;
            break;
        }
        case 5: {
            uint8_t b;
            if (!u8(at + 1, b)) return false;
            push(Value::boolean(b != 0));
            at += 2;
            break;
        }
        case 6: {
            double x;
            if (!raw(at + 1, x)) return false;
            push(Value::number(x));
            at += 9;
            break;
        }
        case 7: {
            int32_t x;
            if (!raw(at + 1, x)) return false;
            push(Value::number(x));
            at += 5;
            break;
        }
        default:
            // The size of an unknown entry is not known either, so the entries after it cannot be
            // found.
            vm_.fail("push type " + std::to_string(type));
            return false;
        }
    }
    return true;
}

// Builds a function object from the action's operands: name index, parameter count, for 0x8E a
// register count and flags, then the parameters, and last the body size. The object holds the code
// block, the clip and the current scope, so it can run after the defining code has finished and
// still see its variables.
bool Exec::define_function(uint8_t code, uint64_t op, uint64_t& pc) {
    auto fn = make_object();
    fn->kind = kFunction;
    fn->code = shared_;
    fn->is_function2 = code == 0x8E;
    fn->clip = f_.clip;
    fn->scope = f_.scope;
    uint16_t name_index, count, body;
    uint64_t at = op;
    if (!u16(at, name_index) || !u16(at + 2, count)) return false;
    at += 4;
    if (fn->is_function2) {
        if (!u8(at, fn->registers) || !u16(at + 1, fn->flags)) return false;
        at += 3;
    }
    for (uint16_t i = 0; i < count; ++i) {
        Param p;
        // In the 0x8E form each parameter has a register byte ahead of its name.
        if (fn->is_function2) {
            if (!u8(at, p.reg)) return false;
            ++at;
        }
        uint16_t pn;
        if (!u16(at, pn)) return false;
        at += 2;
        p.name = string_at(pn);
        fn->params.push_back(std::move(p));
    }
    if (!u16(at, body)) return false;
    // On entry pc is the first byte after the action, where the body starts. With pc 40 and a body
    // of 25, the function covers 40 to 65 and the caller goes on at 65.
    fn->start = pc;
    fn->end = pc + body;
    pc = fn->end;

    // A function without a name is an expression and goes on the stack. A named one is stored in
    // the scope, or on the clip when there is none, and pushes nothing.
    const std::string name = string_at(name_index);
    Value v = Value::object(std::move(fn));
    if (name.empty())
        push(std::move(v));
    else if (f_.scope)
        f_.scope->put(name, std::move(v));
    else if (f_.clip)
        vm_.set_member(clip_value(), Value::string(name), v);
    return true;
}

// Searches from the nearest place outward: the fixed names, the scope chain, the clip, its
// prototypes, then the globals. The first hit wins, so a local hides a clip member of the same
// name. A name found nowhere is undefined without an error; call_function relies on that to try
// the host next.
Value Vm::lookup_variable(const Frame& frame, const std::string& name) {
    if (name == "_global") return Value::object(global);
    if (name == "_root") return Value::object(root);
    if (name == "this") return frame.this_value;
    for (const Object* s = frame.scope.get(); s; s = s->scope.get())
        if (const Value* v = s->find(name)) return *v;
    if (frame.clip) {
        Object& c = *frame.clip;
        if (c.kind == kClip && c.host) {
            Value out;
            // The host is asked before the clip's own members, so what it answers hides a member
            // of the same name.
            if (c.host->clip_get(frame.clip, name, out)) return out;
        }
        if (const Value* v = c.find(name)) return *v;
        const Object* p = c.proto.get();
        // The bound ends the walk even if a script has linked prototypes in a circle.
        for (int n = 0; p && n < kProtoWalk; ++n, p = p->proto.get())
            if (const Value* v = p->find(name)) return *v;
    }
    if (global)
        if (const Value* v = global->find(name)) return *v;
    return {};
}

// Assigns to the nearest scope that already has the name and creates no local, which is left to
// DefineLocal. An unknown name becomes a clip member, or a global when there is no clip.
void Exec::set_variable() {
    Value v = pop();
    const std::string name = to_string(pop());
    for (Object* s = f_.scope.get(); s; s = s->scope.get())
        if (Value* at = s->find(name)) {
            *at = std::move(v);
            return;
        }
    if (f_.clip)
        vm_.set_member(clip_value(), Value::string(name), v);
    else if (vm_.global)
        vm_.global->put(name, std::move(v));
}

// Delete2 removes the variable the name reads: a local along the scope chain, else an own member of the
// running clip, else a global.
void Exec::delete_variable() {
    const std::string name = to_string(pop());
    // Returns right after the erase, as the iterator is no longer valid then.
    auto erase = [&](Object* o) {
        for (auto it = o->props.begin(); it != o->props.end(); ++it)
            if (it->first == name) {
                o->props.erase(it);
                return true;
            }
        return false;
    };
    bool done = false;
    // Stops at the first scope that had the name, so an outer variable it was hiding survives and
    // becomes visible.
    for (Object* s = f_.scope.get(); s && !done; s = s->scope.get()) done = erase(s);
    if (!done && f_.clip) done = erase(f_.clip.get());
    if (!done && vm_.global) erase(vm_.global.get());
    push(Value::boolean(true));
}

// Reads or writes a numbered property of the clip named by a target path. From the top the stack
// holds the value (when setting), the property number and the path; an empty path means the
// running clip.
void Exec::property(bool set) {
    Value value = set ? pop() : Value{};
    const double index = to_number(pop());
    const std::string target = to_string(pop());

    Value cur = clip_value();
    size_t i = 0;
    // A leading "/" makes the path start at the root instead of the running clip.
    if (!target.empty() && target[0] == '/') {
        cur = Value::object(vm_.root);
        i = 1;
    }
    // "." and "/" both separate steps: "/menu/item" starts at the root, takes "menu" and then
    // "item". A step that gives no object ends the walk, and the tests below then see no target.
    while (cur.is_object() && i < target.size()) {
        size_t j = target.find_first_of("./", i);
        if (j == std::string::npos) j = target.size();
        const std::string seg = target.substr(i, j - i);
        i = j < target.size() ? j + 1 : j;
        if (seg == "_root")
            cur = Value::object(vm_.root);
        else if (seg != "this")
            cur = vm_.get_member(cur, Value::string(seg));
    }
    // NaN fails both comparisons, so the cast only sees values in range; 3.7 is cut to 3.
    const char* name = index >= 0 && index < 22 ? kPropertyNames[static_cast<int>(index)] : nullptr;
    if (!set) {
        // A read pushes one value even when the number or target is no good, since the script
        // expects a result; a write pushes none.
        push(name && cur.is_object() ? vm_.get_member(cur, Value(name)) : Value{});
    } else if (name && cur.is_object()) {
        vm_.set_member(cur, Value(name), value);
    }
}

// Looks for a script function first, then the built-in LogMes, then a method of the clip's host.
// The arguments are popped before the search, and each outcome pushes exactly one value, so the
// stack stays balanced even when the function is unknown.
void Exec::call_function() {
    const std::string name = to_string(pop());
    std::vector<Value> args = pop_counted_args();
    const Value fn = vm_.lookup_variable(f_, name);
    // A callable the script defines under this name takes precedence over the built-in.
    if (name == "LogMes" && !fn.callable()) {
        if (vm_.trace && !args.empty()) std::fprintf(stderr, "LogMes: %s\n", to_string(args[0]).c_str());
        push({});
        return;
    }
    if (fn.type != kUndefined) {
        // A variable that exists but cannot be called gives undefined here; the host is not asked.
        push(fn.callable() ? vm_.call(fn, clip_value(), args) : Value{});
        return;
    }
    if (f_.clip && f_.clip->kind == kClip && f_.clip->host) {
        Value out;
        if (f_.clip->host->clip_call(f_.clip, name, args, out)) {
            push(std::move(out));
            return;
        }
    }
    // An unknown name fails the machine, except "control", which just gives undefined.
    if (name != "control") vm_.fail("function " + name + " not defined");
    push({});
}

void Exec::new_object() {
    const std::string name = to_string(pop());
    std::vector<Value> args = pop_counted_args();
    if (name == "Object") {
        push(Value::object(make_object()));
    } else if (name == "Array") {
        // A single number is a length, otherwise the arguments are the elements: (3) makes three
        // undefined entries, (3, 4) an array of two.
        if (args.size() == 1 && args[0].type == kNumber) {
            const double n = pop_count_value(args[0].num);
            // Tested before the cast and the allocation, so a huge or infinite length reaches
            // neither.
            if (n >= double(kMaxArrayLength)) {
                vm_.fail("array length too large");
                push(Value::object(make_array({})));
            } else {
                push(Value::object(make_array(std::vector<Value>(static_cast<size_t>(n)))));
            }
        } else {
            push(Value::object(make_array(std::move(args))));
        }
    } else {
        const Value ctor = vm_.lookup_variable(f_, name);
        // A name that is no function still gives an empty object, so the script goes on with
        // something it can set members on.
        push(ctor.is(kFunction) ? vm_.construct(ctor, args) : Value::object(make_object()));
    }
}

void Exec::new_method() {
    Value name = pop();
    Value obj = pop();
    std::vector<Value> args = pop_counted_args();
    // Without a method name the object itself is the constructor.
    const Value ctor = name.type == kUndefined || (name.type == kString && name.str.empty())
                           ? obj
                           : vm_.get_member(obj, name);
    push(ctor.is(kFunction) ? vm_.construct(ctor, args) : Value::object(make_object()));
}

// InitObject pops (value, name) pairs; past the bottom of the stack every further pair would be
// (undefined, undefined) and only rewrite the property "undefined", so the loop stops there.
void Exec::init_object() {
    const double count = pop_count_value(to_number(pop()));
    auto o = make_object();
    for (double k = 0; k < count; ++k) {
        // Noted before the pops, so that a pair which finds the stack already empty is stored once
        // and ends the loop.
        const bool empty = f_.stack.empty();
        Value v = pop();
        const std::string name = to_string(pop());
        // Pairs are stored from the top down, so of two with the same name the one pushed first
        // remains.
        o->put(name, std::move(v));
        if (empty) break;
    }
    push(Value::object(std::move(o)));
}

// Array, MovieClip and Object are recognised by identity with the current globals and judged by
// the kind of object; other constructors are judged by the prototype chain. When either operand is
// no object the result is false.
void Exec::instance_of() {
    const Value ctor = pop();
    const Value obj = pop();
    bool result = false;
    if (ctor.is_object() && obj.is_object()) {
        auto is_global = [&](const char* name) {
            const Value* g = vm_.global ? vm_.global->find(name) : nullptr;
            return g && g->is_object() && g->obj == ctor.obj;
        };
        if (is_global("Array")) {
            result = obj.obj->kind == kArray;
        } else if (is_global("MovieClip")) {
            result = obj.obj->kind == kClip;
        } else if (is_global("Object")) {
            result = true;
        } else if (const std::shared_ptr<Object> p = vm_.prototype_of(ctor)) {
            // Starts at the object's prototype, not at the object itself, so a prototype object is
            // not an instance of its own constructor.
            const Object* q = obj.obj->proto.get();
            for (int n = 0; q && n < kProtoWalk && !result; ++n, q = q->proto.get()) result = q == p.get();
        }
    }
    push(Value::boolean(result));
}

// Links a subclass to its superclass; the superclass lies on top of the stack, and nothing is
// pushed.
void Exec::extends() {
    const Value super = pop();
    const Value sub = pop();
    if (!sub.is_object()) return;
    // A new object stands between the two classes, so methods later added to the subclass's
    // prototype do not appear in the superclass.
    auto p = make_object();
    p->proto = vm_.prototype_of(super);
    p->put("__constructor__", super);
    sub.obj->put("prototype", Value::object(std::move(p)));
}

// Two numbers on top of the stack, the common case of loops and arithmetic: the result replaces the
// left operand in place.
bool Exec::numbers_in_place(uint8_t code) {
    const size_t n = f_.stack.size();
    // On false the stack is untouched, which op_binary needs to pop the operands itself.
    if (n < 2 || f_.stack[n - 1].type != kNumber || f_.stack[n - 2].type != kNumber) return false;
    Value& a = f_.stack[n - 2];
    const double x = a.num, y = f_.stack[n - 1].num;
    switch (code) {
    case 0x0A:
    case 0x47: a.num = x + y; break;
    case 0x0B: a.num = x - y; break;
    case 0x0C: a.num = x * y; break;
    case 0x0D: a.num = x / y; break;
    case 0x0E:
    case 0x49:
    case 0x66: a.type = kBoolean, a.b = x == y; break;
    case 0x0F: a.type = kBoolean, a.b = x < y; break;
    case 0x48:
    case 0x67: {
        // Greater-than is less-than with the sides exchanged: for 5 > 3, l is 3 and r is 5. A NaN
        // on either side gives undefined, whereas 0x0F gives false.
        const double l = code == 0x48 ? x : y, r = code == 0x48 ? y : x;
        if (std::isnan(l) || std::isnan(r))
            a.type = kUndefined;
        else
            a.type = kBoolean, a.b = l < r;
        break;
    }
    // Operators without a case here, such as the bitwise ones, go through the general path even
    // for two numbers.
    default: return false;
    }
    // A result that is no number must not keep the left operand's old value in `num`.
    a.num = a.type == kNumber ? a.num : 0;
    f_.stack.pop_back();
    return true;
}

// The right operand lies on top, so it is popped first. The first switch covers arithmetic,
// comparison and text; what it lets through is a bitwise operator and needs both sides as 32-bit
// integers.
void Exec::op_binary(uint8_t code) {
    if (numbers_in_place(code)) return;
    const Value b = pop();
    const Value a = pop();
    auto num = [](double x) { return Value::number(x); };
    switch (code) {
    case 0x0A: push(num(to_number(a) + to_number(b))); return;
    case 0x0B: push(num(to_number(a) - to_number(b))); return;
    case 0x0C: push(num(to_number(a) * to_number(b))); return;
    case 0x0D: push(num(to_number(a) / to_number(b))); return;
    case 0x0E: push(Value::boolean(to_number(a) == to_number(b))); return;
    case 0x0F: push(Value::boolean(to_number(a) < to_number(b))); return;
    // Both operands were computed and popped beforehand, so there is no short circuit.
    case 0x10: push(Value::boolean(to_bool(a) & to_bool(b))); return;
    case 0x11: push(Value::boolean(to_bool(a) | to_bool(b))); return;
    case 0x13: push(Value::boolean(to_string(a) == to_string(b))); return;
    case 0x21: push(string_or_fail(to_string(a), to_string(b))); return;
    // The result takes the sign of the left operand: -7 and 3 give -1.
    case 0x3F: push(num(std::fmod(to_number(a), to_number(b)))); return;
    case 0x47:
        // One string or object is enough to join as text: "1" and 2 give "12" here, while 0x0A
        // adds them as numbers and gives 3.
        if (a.type == kString || a.type == kObject || b.type == kString || b.type == kObject)
            push(string_or_fail(to_string(a), to_string(b)));
        else
            push(num(to_number(a) + to_number(b)));
        return;
    case 0x48: push(less(a, b)); return;
    case 0x67: push(less(b, a)); return;
    case 0x49: push(Value::boolean(loose_eq(a, b))); return;
    case 0x66: push(Value::boolean(strict_eq(a, b))); return;
    default: break;
    }
    const int32_t x = to_int32(to_number(a)), y = to_int32(to_number(b));
    // Only the low five bits of the count are used, so 33 shifts by 1 and the C++ shift stays
    // within the width of the type.
    const uint32_t ux = static_cast<uint32_t>(x), shift = static_cast<uint32_t>(y) & 31;
    switch (code) {
    case 0x60: push(num(x & y)); return;
    case 0x61: push(num(x | y)); return;
    case 0x62: push(num(x ^ y)); return;
    // Shifted as unsigned, then read as signed: 1 shifted by 31 gives -2147483648.
    case 0x63: push(num(static_cast<int32_t>(ux << shift))); return;
    case 0x64: push(num(x >> shift)); return;
    // Fills with zeros where 0x64 copies the sign: -1 shifted by 28 gives 15 here and -1 there.
    case 0x65: push(num(ux >> shift)); return;
    default: return;
    }
}

}  // namespace vl::as
