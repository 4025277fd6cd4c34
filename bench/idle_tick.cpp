// Idle watcher ticks of the core on the fake platform: start-up, a warm-up, then N ticks
// on a clipboard that holds nothing. Run under callgrind with two values of N; the
// difference of the instruction counts divided by the difference of N is the cost of one
// idle tick, free of start-up and exit.
//   idle_tick N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/application.h"
#include "platform/fake/fake_platform.h"

int main(int argc, char** argv) {
  using namespace capsmith;
  const long ticks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  if (argc != 2 || ticks < 0) {
    std::fprintf(stderr, "usage: idle_tick N\n");
    return 2;
  }
  FakeSystem fake;
  FakeClipboard& clip = *fake.Clip;
  FakeWindowSystem& windows = *fake.Windows;
  Application app(fake.Take());
  app.Form_Load();
  // Every stage's test runs on every tick with both chosen: the dearest idle tick.
  windows.Choose("Option3");

  // A capture first, so the warm-up ticks run after the text stage has been through
  // once (its strings allocated, its file made), as in a program that has run a while.
  clip.SetText("warm-up");
  app.Timer1_Timer();
  for (int i = 0; i < 100; ++i) app.Timer1_Timer();

  const int readsBefore = clip.ContentReads;
  const int emptiesBefore = clip.EmptyCalls;
  for (long i = 0; i < ticks; ++i) app.Timer1_Timer();

  // An idle tick reads no content and empties nothing: say so if that ever changes,
  // because the count would then measure something else.
  const int reads = clip.ContentReads - readsBefore;
  const int empties = clip.EmptyCalls - emptiesBefore;
  std::printf("idle ticks %ld, content reads %d, empties %d\n", ticks, reads, empties);
  return app.Ended() ? 1 : 0;
}
