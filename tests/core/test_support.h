#pragma once
// Shared fixture pieces for the core's tests: an application on a fake platform.
#include <memory>
#include <string>

#include "app/application.h"
#include "platform/fake/fake_platform.h"

namespace capsmith::testing_support {

// A tiny valid packed DIB: 2 x 2 pixels, 24 bits, bottom-up; seed varies the pixels.
std::string SmallDib(unsigned char seed = 0);

struct AppFixture {
  explicit AppFixture(std::string dir = "C:\\caps", char sep = '\\')
      : Fake(std::move(dir), sep), App(Fake.Take()) {}
  // Start-up as the main window's Load event runs it.
  void Start() { App.Form_Load(); }
  void Tick() { App.Timer1_Timer(); }

  FakeSystem Fake;
  Application App;
};

}  // namespace capsmith::testing_support
