#pragma once
// Shared by the contract suites. A contract's tests are written once, as templates over an
// adapter that wraps one implementation, and registered for every adapter a test program
// lists, as the suite <Interface>Contract/<Adapter::Name()>, so that the test list shows
// which implementations each contract covers:
//
//   CONTRACT_TEST(FileSystemContract, FileSystemImplementations, ReplaceKeepsOldFileOnFailure) {...}
//
// gives FileSystemContract/Posix.ReplaceKeepsOldFileOnFailure, and so on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace capsmith::contract {

// Where an adapter finds something on a screen, in pixels.
struct PixelRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};
struct PixelPoint {
  int Left = 0, Top = 0;
};

// How a message box is answered, and what it showed (message_box_contract.h).
enum class Press { Ok, Yes, No, Cancel, Escape };
struct ShownBox {
  bool Shown = false;
  std::string Title;
  std::string Text;
  std::vector<MsgAnswer> Buttons;
};

// The adapters a test program runs a contract against.
template <class... Adapters>
struct Implementations {};

template <template <class> class Fixture, template <class> class Test, class... Adapters>
bool RegisterForEach(Implementations<Adapters...>, const char* suite, const char* name, const char* file,
                     int line) {
  // The factory's type names the fixture, so that all tests of a suite share it.
  (::testing::RegisterTest((std::string(suite) + "/" + Adapters::Name()).c_str(), name, nullptr, nullptr,
                           file, line, []() -> Fixture<Adapters>* { return new Test<Adapters>; }),
   ...);
  return true;
}

}  // namespace capsmith::contract

#define CONTRACT_TEST(Fixture, Adapters, Name)                                                      \
  template <class Adapter>                                                                          \
  class Fixture##_##Name : public Fixture<Adapter> {                                                \
   public:                                                                                          \
    void TestBody() override;                                                                       \
  };                                                                                                \
  [[maybe_unused]] static const bool Fixture##_##Name##_registered =                                \
      ::capsmith::contract::RegisterForEach<Fixture, Fixture##_##Name>(Adapters{}, #Fixture, #Name, \
                                                                       __FILE__, __LINE__);         \
  template <class Adapter>                                                                          \
  void Fixture##_##Name<Adapter>::TestBody()
