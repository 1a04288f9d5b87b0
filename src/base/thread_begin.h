// Threads that may crash announce themselves when they start, so that the crash reporter can give each an
// alternate signal stack. The reporter lives above every layer that starts threads; it sets the hook once
// at start-up, before any such thread runs.
#pragma once

namespace vl {

void set_thread_begin_hook(void (*fn)());
// Calls the hook on the calling thread; nothing while no hook is set. Any thread.
void thread_begin();

}  // namespace vl
