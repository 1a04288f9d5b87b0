// Shared by the movie player's tests: a movie built with MovieKit, played by a vl::UiMovie, with a native
// "note" that scripts call to record what ran.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/movie_kit.h"
#include "ui/movie_player.h"

namespace vl::test {

using as::Value;
using Inst = UiMovie::Inst;

// Script pieces.
inline void note(AsAsm& a, const std::string& text) { a.push(text).call("note", 1).op(op::kPop); }
// Passes the value that the variable has when the script runs, where note passes text fixed when
// the script is built.
inline void note_var(AsAsm& a, const std::string& variable) { a.get(variable).call("note", 1).op(op::kPop); }

// Owns the parsed movie, its player and the log together. The path "" stands for the root in the
// helpers below.
struct Played {
    // Declared before movie, so it is destroyed after the player that was constructed from it.
    Lmd lmd;
    std::unique_ptr<UiMovie> movie;
    std::vector<std::string> log;

    explicit Played(const MovieKit& kit) {
        std::string error;
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(kit.build(lmd, error)) << error;
        movie = std::make_unique<UiMovie>(lmd);
        // The native keeps this, so a Played must stay at its address as long as scripts can call
        // note.
        movie->vm.global->put("note", Value::object(as::make_native(
                                          [this](as::Vm&, const Value&, const std::vector<Value>& args) {
                                              log.push_back(args.empty() ? "" : as::to_string(args[0]));
                                              return Value{};
                                          })));
    }
    UiMovie& operator*() { return *movie; }
    UiMovie* operator->() { return movie.get(); }
    // Joins the entries with single spaces, so "s0" and "o" give "s0 o", and empties the log for
    // the next check.
    std::string take_log() {
        std::string s;
        for (const std::string& l : log) s += (s.empty() ? "" : " ") + l;
        log.clear();
        return s;
    }
    Inst& at(const std::string& path) {
        Inst* in = movie->find_inst(path);
        EXPECT_NE(in, nullptr) << path;
        // A missing path fails the test but lets it go on, so the caller still needs a valid
        // reference. This blank instance is shared by all such failures.
        static Inst none;
        return in ? *in : none;
    }
    Value call(const std::string& path, const std::string& method, std::vector<Value> args = {}) {
        return movie->vm.call_method(Value::object(movie->find(path)), Value::string(method), args);
    }
    Value get(const std::string& path, const std::string& member) {
        return movie->vm.get_member(Value::object(movie->find(path)), Value::string(member));
    }
    void set(const std::string& path, const std::string& member, const Value& v) {
        movie->vm.set_member(Value::object(movie->find(path)), Value::string(member), v);
    }
};

inline std::vector<int32_t> depths_of(const Inst& in) {
    std::vector<int32_t> d;
    // Gives the depths in the map's own order, which the tests compare with ascending lists.
    for (const auto& [k, c] : in.children) d.push_back(k);
    return d;
}

}  // namespace vl::test
