// The player card in memory (card.h); kept for the files that include it by this name.
#pragma once

#include "flow/card/card.h"
