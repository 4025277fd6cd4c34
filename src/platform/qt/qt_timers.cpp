// Timer1 and tim as QTimers on the user-interface thread.
#include <QTimer>

#include "app/application.h"
#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

class QtTimers : public Timers {
 public:
  explicit QtTimers(QtEventTarget& target) {
    for (TimerId id : kAllTimers) {
      QTimer& timer = Of(id);
      const ControlDef& def = TimerControl(id);
      timer.setInterval(def.Interval);
      timer.setTimerType(Qt::PreciseTimer);
      QObject::connect(&timer, &QTimer::timeout, [&target, id] {
        if (target.App) target.App->TimerEvent(id);
      });
      // A timer that runs from the moment its form exists gives its first event once the
      // event loop runs, after the start-up sequence.
      if (def.Flags & kEnabledAtStart) timer.start();
    }
  }

  void SetEnabled(TimerId timer, bool enabled) override {
    QTimer& t = Of(timer);
    if (!enabled)
      t.stop();
    else if (!t.isActive())
      t.start();  // a running timer keeps its interval's phase
  }

  bool IsEnabled(TimerId timer) override { return Of(timer).isActive(); }

 private:
  QTimer& Of(TimerId timer) { return timer == TimerId::Timer1 ? Timer1_ : tim_; }

  QTimer Timer1_;
  QTimer tim_;
};

}  // namespace

std::unique_ptr<Timers> MakeQtTimers(QtEventTarget& target) { return std::make_unique<QtTimers>(target); }

}  // namespace capsmith
