// The crash reporter's live side: its installation first thing in the process (handlers for fatal signals,
// for the polite stop signals and for std::terminate, each on an alternate signal stack), the log that a
// report quotes, the crash test, and this run's marker file "running-<pid>.txt" in the user folder, which
// every normal exit removes so that the next start can tell an unclean exit.
#pragma once

#include <string>

#include "config/config.h"
#include "service/crash_start.h"

namespace vl {

// Installs the handlers and notes the start; a second call does nothing.
void crash_install();
// Gives the calling thread an alternate signal stack once (every thread that may crash calls it; the
// worker pool's threads through their start hook).
void crash_thread_begin();
// The log file standard error is about to go to: an older file there moves aside to "<path>.1".
void crash_log_file(const std::string& path);
std::string crash_log_path();
// The log path whose previous file was moved aside at this start; empty when none was.
std::string crash_rotated_from();
// Crashes the process in the named way: "abort", "throw", "stack", "worker-stack", "audio-stack" (the
// recursion in the audio callback), anything else a store through a null pointer. The process then ends with
// 128 + the signal (134 for abort and throw).
[[noreturn]] void crash_test(const std::string& kind);
// Writes this run's marker (once, only after crash_install); crash_run_end removes it.
void crash_run_begin();
void crash_run_end();
std::string crash_run_marker();  // the marker's path while it exists, else empty

}  // namespace vl
