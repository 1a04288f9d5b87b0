// Crash report upload: the reports waiting at start go one after the other, each as one JSON document in
// a POST to <server>/vorlyn/crash, on a thread of their own; what the server takes or refuses for good is
// marked on disk, the rest waits for a later start.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "service/crash_start.h"

namespace vl::crash {

// Starts the upload thread (once per process) and returns at once.
void send_reports(std::vector<std::string> paths, const std::string& server, bool insecure, const std::string& keychip);
// The request body of one report: report and log cut to their limits, the dump (base64 of its gzip) when
// given.
std::string upload_json(const Report& report, size_t report_limit, size_t log_limit, const std::string& minidump_b64,
                        size_t minidump_bytes);
// Sends the reports on the calling thread (the upload thread's work).
void upload_reports(const std::vector<std::string>& paths, const std::string& server, bool insecure,
                    const std::string& keychip);

}  // namespace vl::crash
