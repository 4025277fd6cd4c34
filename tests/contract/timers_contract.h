#pragma once
// What every Timers keeps to (see platform/timers.h), run against each implementation. A
// test program names the ones it covers, then includes this once:
//
//   using TimersImplementations = capsmith::contract::Implementations<QtClock>;
//   #include "contract/timers_contract.h"
//
// The suite is then TimersContract/<Name>. The adapter makes the timers as the program
// does (its windows loaded first where the timers live on them):
//
//   static const char* Name();
//   bool Ready();                               // set up as it should be
//   Timers& Clock();
//   void Connect(Events* program);              // where the timers' events go from now
//   void Pass(int ms);                          // the thread's events handled meanwhile
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "contract/contract_support.h"
#include "platform/events.h"
#include "platform/timers.h"

namespace capsmith::contract {

// The program as the timers see it: the events that reached it, by timer.
class TimerEvents final : public Events {
 public:
  void TimerEvent(TimerId timer) override { ++Count[timer]; }
  void KeyDown(FormId, int, int) override { ++Others; }
  void MenuClick(const std::string&) override { ++Others; }
  void ControlClick(FormId, const std::string&) override { ++Others; }
  void SystemEnding(const std::string&) override { ++Others; }
  std::map<TimerId, int> Count;
  int Others = 0;
};

template <class Adapter>
class TimersContract : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Env.Ready()) << "the implementation under test could not be set up"; }
  void TearDown() override { Env.Connect(nullptr); }
  Timers& Clock() { return Env.Clock(); }
  Adapter Env;
};

// A timer's events reach the program through its Events, the one way events come in: a
// timer on and awake gives them on its interval, one off or asleep none.
CONTRACT_TEST(TimersContract, TimersImplementations, EventsReachTheProgramThroughItsEvents) {
  TimerEvents seen;
  this->Env.Connect(&seen);
  this->Env.Pass(1100);  // Timer1's 200 ms five times over, with room for a loaded machine
  EXPECT_GE(seen.Count[TimerId::Timer1], 2);
  EXPECT_LE(seen.Count[TimerId::Timer1], 6);
  EXPECT_EQ(seen.Count[TimerId::tim], 0) << "the watchdog, never armed";
  this->Clock().Sleep(TimerId::Timer1);
  seen.Count.clear();
  this->Env.Pass(500);
  EXPECT_EQ(seen.Count[TimerId::Timer1], 0) << "asleep";
  this->Clock().SwitchOff(TimerId::Timer1);
  this->Env.Pass(500);
  EXPECT_EQ(seen.Count[TimerId::Timer1], 0) << "off";
  this->Clock().SwitchOn(TimerId::Timer1);
  this->Env.Pass(1100);
  EXPECT_GE(seen.Count[TimerId::Timer1], 2) << "switched on again";
  EXPECT_EQ(seen.Others, 0);
}

// Timer1 runs from the moment the main window exists; the watchdog only once armed.
CONTRACT_TEST(TimersContract, TimersImplementations, StartAsTheFormsSay) {
  EXPECT_TRUE(this->Clock().IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(this->Clock().IsEnabled(TimerId::tim));
}

// Asleep, a timer is still on: sleeping saves idle ticks and changes nothing else.
CONTRACT_TEST(TimersContract, TimersImplementations, AsleepTimerIsStillOn) {
  this->Clock().SetAsleep(TimerId::Timer1, true);
  EXPECT_TRUE(this->Clock().IsEnabled(TimerId::Timer1));
  EXPECT_FALSE(this->Clock().IsEnabled(TimerId::tim));
  this->Clock().SetAsleep(TimerId::Timer1, false);
  EXPECT_TRUE(this->Clock().IsEnabled(TimerId::Timer1));
  this->Clock().SetAsleep(TimerId::Timer1, true);
  this->Clock().SetEnabled(TimerId::Timer1, false);
  EXPECT_FALSE(this->Clock().IsEnabled(TimerId::Timer1));
}

CONTRACT_TEST(TimersContract, TimersImplementations, EachTimerIsSwitchedOnItsOwn) {
  // Each step switches one timer; both are then as the steps so far have left them.
  const std::vector<std::pair<TimerId, bool>> steps = {
      {TimerId::Timer1, false}, {TimerId::Timer1, false}, {TimerId::tim, true},    {TimerId::tim, true},
      {TimerId::Timer1, true},  {TimerId::tim, false},    {TimerId::Timer1, true}, {TimerId::tim, false},
      {TimerId::tim, true},     {TimerId::Timer1, false},
  };
  bool timer1 = true, tim = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    this->Clock().SetEnabled(steps[i].first, steps[i].second);
    (steps[i].first == TimerId::Timer1 ? timer1 : tim) = steps[i].second;
    EXPECT_EQ(this->Clock().IsEnabled(TimerId::Timer1), timer1) << "after step " << i;
    EXPECT_EQ(this->Clock().IsEnabled(TimerId::tim), tim) << "after step " << i;
  }
}

}  // namespace capsmith::contract
