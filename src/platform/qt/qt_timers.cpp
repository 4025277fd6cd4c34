// Timer1 and tim as QTimers on the user-interface thread.
#include <QTimer>

#include <array>
#include <chrono>

#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class QtTimers : public Timers {
 public:
  explicit QtTimers(Events& target) {
    for (TimerId id : kAllTimers) {
      Slot& slot = Of(id);
      const ControlDef& def = TimerControl(id);
      slot.Interval = def.Interval;
      slot.Timer.setInterval(def.Interval);
      slot.Timer.setTimerType(Qt::PreciseTimer);
      QObject::connect(&slot.Timer, &QTimer::timeout, [&target, id] { target.TimerEvent(id); });
      // Woken from sleep: the event of the grid point it was woken for, then on as before.
      slot.Wake.setSingleShot(true);
      slot.Wake.setTimerType(Qt::PreciseTimer);
      QObject::connect(&slot.Wake, &QTimer::timeout, [this, &target, id] {
        Slot& woken = Of(id);
        woken.Timer.start();
        target.TimerEvent(id);
      });
      // A timer that runs from the moment its form exists gives its first event once the
      // event loop runs, after the start-up sequence.
      if (def.Flags & kEnabledAtStart) Start(slot);
    }
  }

  void SetEnabled(TimerId timer, bool enabled) override {
    Slot& slot = Of(timer);
    if (!enabled) {
      slot.Timer.stop();
      slot.Wake.stop();
      slot.Enabled = slot.Asleep = false;
    } else if (!slot.Enabled) {
      Start(slot);
    } else if (slot.Asleep) {
      SetAsleep(timer, false);
    }
    // A running timer keeps its interval's phase.
  }

  bool IsEnabled(TimerId timer) override { return Of(timer).Enabled; }

  void SetAsleep(TimerId timer, bool asleep) override {
    Slot& slot = Of(timer);
    if (!slot.Enabled || asleep == slot.Asleep) return;
    slot.Asleep = asleep;
    if (asleep) {
      slot.Timer.stop();
      return;
    }
    // The next point of the grid it has run on since it was switched on; the grid stays
    // that one, whatever the wake-up's own latency.
    const std::int64_t now = NowMs();
    const std::int64_t next = NextGridPoint(slot.Origin, slot.Interval, now);
    slot.Origin = next;
    slot.Wake.start(static_cast<int>(next - now));
  }

 private:
  struct Slot {
    QTimer Timer;
    QTimer Wake;
    int Interval = 0;
    bool Enabled = false;
    bool Asleep = false;
    std::int64_t Origin = 0;  // ms, when the running timer's grid began
  };

  void Start(Slot& slot) {
    slot.Origin = NowMs();
    slot.Timer.start();
    slot.Enabled = true;
    slot.Asleep = false;
  }

  Slot& Of(TimerId timer) { return Slots_[static_cast<std::size_t>(timer)]; }

  std::array<Slot, 2> Slots_;
};

}  // namespace

std::unique_ptr<Timers> MakeQtTimers(Events& target) { return std::make_unique<QtTimers>(target); }

}  // namespace capsmith
