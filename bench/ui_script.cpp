// The layout movies' script machine on loop-heavy scripts: byte-code actions per second for a loop over
// registers, over named variables, over function calls and over object members and arrays, each against
// the same work written in C++ (x_native: how many times longer the script takes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "fixtures/lmb_writer.h"
#include "ui/as_machine.h"

namespace {

using namespace vl::test;
using Clock = std::chrono::steady_clock;
namespace as = vl::as;

constexpr int32_t kIterations = 100000;

struct Script {
    std::vector<std::string> strings;
    std::shared_ptr<const as::Code> code;
    explicit Script(const AsAsm& a) : strings(a.strings()), code(as::make_code(a.bytes(), strings)) {}
};

// Runs the script once per benchmark iteration; reports actions per second and the ratio to `native`.
template <class Native>
void measure(benchmark::State& state, const AsAsm& a, double want, Native native) {
    const Script s(a);
    as::Vm vm;
    const uint64_t before = vm.actions;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        const as::Value r = vm.run(s.code, nullptr);
        if (r.num != want) state.SkipWithError("wrong result");
    }
    const double script_s = std::chrono::duration<double>(Clock::now() - t0).count();
    const double actions = static_cast<double>(vm.actions - before);
    const auto t1 = Clock::now();
    for (int64_t i = 0; i < state.iterations(); ++i) benchmark::DoNotOptimize(native());
    const double native_s = std::chrono::duration<double>(Clock::now() - t1).count();
    state.counters["Mactions_per_s"] = actions / script_s / 1e6;
    state.counters["actions_per_run"] = actions / static_cast<double>(state.iterations());
    state.counters["x_native"] = script_s / native_s;
}

// r1 = 0; r2 = 0; while (r1 < n) { r2 = r2 + r1 * 2; r1 += 1 } return r2
void BM_ScriptRegisterLoop(benchmark::State& state) {
    AsAsm a;
    a.push(0).store(1).store(2).op(op::kPop);
    a.label("top").push_reg(2).push_reg(1).push(2).op(op::kMultiply).op(op::kAdd2).store(2).op(op::kPop);
    a.push_reg(1).op(op::kIncrement).store(1).push(kIterations).op(op::kLess2).jump_if("top");
    a.push_reg(2).op(op::kReturn);
    const double want = double(kIterations) * (kIterations - 1);
    measure(state, a, want, [] {
        double sum = 0;
        for (int32_t i = 0; i < kIterations; ++i) {
            sum += i * 2.0;
            benchmark::DoNotOptimize(sum);
        }
        return sum;
    });
}
BENCHMARK(BM_ScriptRegisterLoop)->Unit(benchmark::kMillisecond);

// The same loop over named variables (locals of a function call, as frame scripts' functions use them).
void BM_ScriptVariableLoop(benchmark::State& state) {
    AsAsm a;
    a.function("", {}, [](AsAsm& b) {
        b.push("i").push(0).op(op::kDefineLocal).push("sum").push(0).op(op::kDefineLocal);
        b.label("top").push("sum").get("sum").get("i").push(2).op(op::kMultiply).op(op::kAdd2).op(op::kSetVariable);
        b.push("i").get("i").op(op::kIncrement).op(op::kSetVariable);
        b.get("i").push(kIterations).op(op::kLess2).jump_if("top");
        b.get("sum").op(op::kReturn);
    });
    a.store(1).op(op::kPop).push(0).push_reg(1).push_undef().op(op::kCallMethod).op(op::kReturn);
    const double want = double(kIterations) * (kIterations - 1);
    measure(state, a, want, [] {
        double sum = 0;
        for (int32_t i = 0; i < kIterations; ++i) {
            sum += i * 2.0;
            benchmark::DoNotOptimize(sum);
        }
        return sum;
    });
}
BENCHMARK(BM_ScriptVariableLoop)->Unit(benchmark::kMillisecond);

// A function of two register parameters called once per iteration.
void BM_ScriptCallLoop(benchmark::State& state) {
    AsAsm a;
    a.function2("", 3, 0, {{1, "x"}, {2, "y"}}, [](AsAsm& b) {
        b.push_reg(1).push_reg(2).op(op::kAdd2).op(op::kReturn);
    });
    a.store(3).op(op::kPop).push(0).store(1).store(2).op(op::kPop);
    a.label("top").push_reg(1).push_reg(2).push(2).push_reg(3).push_undef().op(op::kCallMethod).store(2).op(op::kPop);
    a.push_reg(1).op(op::kIncrement).store(1).push(kIterations).op(op::kLess2).jump_if("top");
    a.push_reg(2).op(op::kReturn);
    const double want = double(kIterations) * (kIterations - 1) / 2;
    measure(state, a, want, [] {
        double sum = 0;
        for (int32_t i = 0; i < kIterations; ++i) {
            sum += i;
            benchmark::DoNotOptimize(sum);
        }
        return sum;
    });
}
BENCHMARK(BM_ScriptCallLoop)->Unit(benchmark::kMillisecond);

// Object members and an array: o.count += 1 and list.push(i) per iteration, then list.length.
void BM_ScriptMemberLoop(benchmark::State& state) {
    AsAsm a;
    a.push(0).push("Object").op(op::kNewObject).store(3).op(op::kPop);
    a.push(0).op(op::kInitArray).store(4).op(op::kPop);
    a.push_reg(3).push("count").push(0).op(op::kSetMember);
    a.push(0).store(1).op(op::kPop);
    a.label("top").push_reg(3).push("count").push_reg(3).push("count").op(op::kGetMember).op(op::kIncrement);
    a.op(op::kSetMember);
    a.push_reg(1).push(1).push_reg(4).push("push").op(op::kCallMethod).op(op::kPop);
    a.push_reg(1).op(op::kIncrement).store(1).push(kIterations).op(op::kLess2).jump_if("top");
    a.push_reg(4).push("length").op(op::kGetMember).push_reg(3).push("count").op(op::kGetMember).op(op::kAdd2);
    a.op(op::kReturn);
    measure(state, a, 2.0 * kIterations, [] {
        struct {
            double count = 0;
        } o;
        std::vector<double> list;
        for (int32_t i = 0; i < kIterations; ++i) {
            o.count += 1;
            list.push_back(i);
            benchmark::DoNotOptimize(o.count);
        }
        return double(list.size()) + o.count;
    });
}
BENCHMARK(BM_ScriptMemberLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
