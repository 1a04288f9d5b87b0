// Under VL_FULL_REDRAW=1 (read at the first call; set_full_redraw changes it) every pass draws every
// picture, also where what it would draw is there already (a target whose inputs did not change, a copy
// that swapping two targets makes) or where the picture does not show it (the star chain under star gains
// of 0, the blur of an empty reflection, traffic cars outside the race view). For comparing pictures and
// timing the skipped work: the pictures are the same either way.
#pragma once

namespace vl {

bool full_redraw();
void set_full_redraw(bool on);

}  // namespace vl
