// Timer1 and tim as QTimers on the user-interface thread.
#include <QTimer>

#include "app/application.h"
#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

int IntervalOf(FormId form, const char* name, int fallback) {
  const ControlDef* def = FindControl(FormTable(form), name);
  return def && def->Interval > 0 ? def->Interval : fallback;
}

class QtTimers : public Timers {
 public:
  explicit QtTimers(QtEventTarget& target) {
    Timer1_.setInterval(IntervalOf(FormId::startfrm, "Timer1", 200));
    tim_.setInterval(IntervalOf(FormId::Form2, "tim", 10000));
    Timer1_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer1_, &QTimer::timeout, [&target] {
      if (target.App) target.App->Timer1_Timer();
    });
    QObject::connect(&tim_, &QTimer::timeout, [&target] {
      if (target.App) target.App->tim_Timer();
    });
    // Timer1 runs from the moment the main window exists; its first tick comes once
    // the event loop runs, after the start-up sequence.
    Timer1_.start();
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
