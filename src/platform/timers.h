#pragma once
#include <cstdint>

#include "forms/forms.h"

namespace capsmith {

// The timers of the form tables (Timer1 on startfrm, tim on Form2), at the intervals
// the tables give. Their events reach the core on the user-interface thread. A timer the
// tables mark enabled at start (Timer1) is on from the moment the timers exist (made once
// the windows they live on are), the others (tim) off until armed; each is switched on and
// off on its own (tests/contract/timers_contract.h).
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

  // An enabled timer asleep delivers no events but keeps its phase: woken, its next
  // event comes at the next point of the grid it has run on since it was last switched
  // on (NextGridPoint), as if it had never slept. Switching it on or off wakes it. A
  // backend that cannot put a timer to sleep leaves it running: that costs idle ticks,
  // nothing else.
  virtual void SetAsleep(TimerId timer, bool asleep) {
    (void)timer;
    (void)asleep;
  }

  // The same, as the program's logic says it.
  void SwitchOn(TimerId timer) { SetEnabled(timer, true); }
  void SwitchOff(TimerId timer) { SetEnabled(timer, false); }
  void Sleep(TimerId timer) { SetAsleep(timer, true); }
  void Wake(TimerId timer) { SetAsleep(timer, false); }
};

// The first point at or after now of the grid origin + k * interval (any time unit).
inline std::int64_t NextGridPoint(std::int64_t origin, std::int64_t interval, std::int64_t now) {
  if (interval <= 0 || now <= origin) return origin;
  return origin + (now - origin + interval - 1) / interval * interval;
}

}  // namespace capsmith
