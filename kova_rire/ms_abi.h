// Calling convention of everything the game module calls or is called through: the module is Windows
// x86-64 code, whatever the host's own convention.
#pragma once

#define KOVA_MSABI __attribute__((ms_abi))
