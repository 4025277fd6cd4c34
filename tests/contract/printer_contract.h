#pragma once
// What every Printer keeps to (see platform/printer.h), run against each implementation
// with the window system it prints from. A test program names the ones it covers, then
// includes this once:
//
//   using PrinterImplementations = capsmith::contract::Implementations<QtPrint>;
//   #include "contract/printer_contract.h"
//
// The suite is then PrinterContract/<Name>. The adapter:
//
//   static const char* Name();
//   bool Ready();                          // a default printer, nothing printed yet
//   WindowSystem& Windows();
//   Printer& Print();
//   int Pages();                           // pages that have come out so far
//   bool LastPageShows(std::uint32_t rgb); // the newest page holds this colour (0xRRGGBB)
//   void RemoveDefaultPrinter();
//   void Settle();                         // lets the system (and its printer) catch up
#include <gtest/gtest.h>

#include <cstdint>

#include "capture/dib.h"
#include "contract/contract_support.h"
#include "dib_builder.h"
#include "platform/printer.h"
#include "platform/window_system.h"

namespace capsmith::contract {

template <class Adapter>
class PrinterContract : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Env.Ready()) << "the implementation under test could not be set up"; }

  // Waits (about 30 s at most: a printer is slow) for what the printer does to come true.
  template <class Condition>
  bool Eventually(Condition condition) {
    for (int i = 0; i < 600; ++i) {
      if (condition()) return true;
      Env.Settle();
    }
    return condition();
  }
  // The print surface shown with a picture of one colour, as the print stage shows it.
  void ShowSurface(std::uint32_t rgb) {
    using namespace dib_testing;
    const BuiltPicture built = BuildPicture({"Rgb24", 40, 24, kBiRgb, 48, 32, 0, 0, {}, true}, false);
    std::string packed = built.Packed;
    for (int row = 0; row < 32; ++row)
      for (int x = 0; x < 48; ++x) {
        char* pixel = &packed[built.PixelOffset + built.Stride * row + 3 * x];
        pixel[0] = static_cast<char>(rgb & 0xFF);
        pixel[1] = static_cast<char>((rgb >> 8) & 0xFF);
        pixel[2] = static_cast<char>((rgb >> 16) & 0xFF);
      }
    const auto picture = Dib::FromPacked(packed);
    ASSERT_TRUE(picture);
    Env.Windows().Load(FormId::Form2);
    ASSERT_TRUE(Env.Windows().SetPicture(role::kPrintPicture, *picture).Ok());
    Env.Windows().Show(FormId::Form2);
    for (int i = 0; i < 20; ++i) Env.Settle();
  }

  Adapter Env;
};

// The window, picture and all, comes out as one page of one job; each print is a job of
// its own.
CONTRACT_TEST(PrinterContract, PrinterImplementations, TheShownSurfaceComesOutAsOnePage) {
  this->ShowSurface(0xFF0000);
  const Status printed = this->Env.Print().PrintForm(FormId::Form2);
  ASSERT_TRUE(printed.Ok()) << printed.Description;
  EXPECT_TRUE(this->Eventually([&] { return this->Env.Pages() == 1; })) << this->Env.Pages() << " pages";
  EXPECT_TRUE(this->Env.LastPageShows(0xFF0000));

  this->ShowSurface(0x0000FF);
  ASSERT_TRUE(this->Env.Print().PrintForm(FormId::Form2).Ok());
  EXPECT_TRUE(this->Eventually([&] { return this->Env.Pages() == 2; })) << this->Env.Pages() << " pages";
  EXPECT_TRUE(this->Env.LastPageShows(0x0000FF));
  this->Env.Windows().Hide(FormId::Form2);
}

// Without a default printer, or with a window that is not there, printing fails with the
// reason and nothing comes out.
CONTRACT_TEST(PrinterContract, PrinterImplementations, NothingComesOutWhereNothingCanBePrinted) {
  this->Env.Windows().Unload(FormId::AboutBox);
  const Status notLoaded = this->Env.Print().PrintForm(FormId::AboutBox);
  EXPECT_FALSE(notLoaded.Ok());
  EXPECT_FALSE(notLoaded.Description.empty());

  this->ShowSurface(0x00FF00);
  this->Env.RemoveDefaultPrinter();
  const Status noPrinter = this->Env.Print().PrintForm(FormId::Form2);
  EXPECT_FALSE(noPrinter.Ok());
  EXPECT_FALSE(noPrinter.Description.empty());
  for (int i = 0; i < 40; ++i) this->Env.Settle();
  EXPECT_EQ(this->Env.Pages(), 0);
  this->Env.Windows().Hide(FormId::Form2);
}

}  // namespace capsmith::contract
