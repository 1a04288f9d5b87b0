// The files a developer run asks for of its own (pictures, dumps, traces and logs named by an option or a VL_
// switch). Their writers say "wrote" only of a file written whole; any other outcome a writer says in the log
// and notes here, and the run then ends with status 1. Any thread.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vl {

// Notes an output that was not written whole (its writer has said so).
void output_failed();
// Whether some output failed so far. The streams still open (output_open) are flushed and checked first, so
// that what they lost on the way counts too.
bool output_failures();

// A file written whole at once: false, with "<what>: could not write <path> (<reason>)" in the log (no
// "<what>: " for an empty `what`) and the failure noted, when it could not be made or written whole. Says
// nothing when it was.
bool output_write(const std::string& path, std::string_view bytes, const char* what);

// An output written through the run (a log or a dump), opened with `mode`; null, said and noted when it
// cannot be. What it loses later (a full disk, a device that takes nothing) is found at output_close or
// output_failures.
std::FILE* output_open(const std::string& path, const char* mode, const char* what);
// Closes a stream of output_open (null: nothing): false, said and noted when some of it was lost.
bool output_close(std::FILE* f);

}  // namespace vl
