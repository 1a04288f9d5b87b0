// The crash reporter's start-up side: its installation, the log it quotes, the settings it records, the
// crash test, the reports of earlier runs and this run's marker. So far what start-up needs of it: the
// signal handlers and the report writer and upload come with the rest of the crash reporter, and until
// then no report is written, so none is offered at start.
#pragma once

#include <string>

#include "config/config.h"

namespace vl {

// Records the start and the user folder for later reports; a second call does nothing.
void crash_install();
// The log file that a report quotes the end of.
void crash_log_file(const std::string& path);
std::string crash_log_path();
// The configuration's settings as read at start, for reports.
void crash_note_config(const AppConfig& config);
AppConfig crash_noted_config();
// Crashes the process in the named way ("abort", "throw", "stack", anything else: a null store).
[[noreturn]] void crash_test(const std::string& kind);
// Offers the reports of earlier runs by [network] crash_reports; may_ask allows the question.
void crash_reports_at_start(const AppConfig& config, bool online, const std::string& server, bool may_ask);
// This run's marker file in the user folder ("running-<pid>.txt"), removed at every normal exit, so that
// the next start can tell an unclean exit. Begin writes it (once, only after crash_install); end removes it.
void crash_run_begin();
void crash_run_end();
std::string crash_run_marker();  // the marker's path while it exists, else empty

}  // namespace vl
