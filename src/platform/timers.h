#pragma once
#include "app/forms.h"

namespace capsmith {

// The timers of the form tables (Timer1 on startfrm, tim on Form2), at the intervals
// the tables give. Their events reach the core on the user-interface thread. Timer1 is on
// from the moment the timers exist (they are made once the windows they live on are), tim
// off until armed; each is switched on and off on its own (tests/contract/timers_contract.h).
class Timers {
 public:
  Timers() = default;
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;
  virtual ~Timers() = default;

  // Switching on a timer that is off starts its interval afresh; switching on one that
  // is already on changes nothing.
  virtual void SetEnabled(TimerId timer, bool enabled) = 0;
  virtual bool IsEnabled(TimerId timer) = 0;
};

}  // namespace capsmith
