#pragma once
// What every Clipboard keeps to (see platform/clipboard.h), run against each
// implementation. A test program names the ones it covers, then includes this once:
//
//   using ClipboardImplementations = capsmith::contract::Implementations<X11Clip>;
//   #include "contract/clipboard_contract.h"
//
// The suite is then ClipboardContract/<Name>. Only what needs no person: another program's
// copies of text, a picture or something else, and what that program sees afterwards.
// The adapter:
//
//   static const char* Name();
//   bool Ready();                               // set up as it should be
//   Clipboard& Clip();
//   // Another program copies; done when the system has the copy, whether or not the
//   // clipboard under test has heard of it yet.
//   void PutText(const std::string& text);
//   void PutPicture(const std::string& packedDib);
//   void PutOther();
//   // Lets news of changes reach the clipboard under test (a message loop turned, a
//   // moment passed), as the time between two ticks does.
//   void Settle();
//   std::optional<std::string> TextSeenByOthers();  // nullopt: no text there
//   bool EmptyForOthers();
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "capture/dib.h"
#include "contract/contract_support.h"
#include "core/dib_builder.h"
#include "platform/clipboard.h"

namespace capsmith::contract {

template <class Adapter>
class ClipboardContract : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Env.Ready()) << "the implementation under test could not be set up"; }
  Clipboard& Clip() { return Env.Clip(); }

  // Waits (about 5 s at most) for what the clipboard under test tells to come true.
  template <class Condition>
  bool Eventually(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
      if (condition()) return true;
      Env.Settle();
    }
    return condition();
  }
  bool HearsOfChangeFrom(std::uint64_t generation) {
    return Eventually([&] { return Clip().Generation() != generation; });
  }

  Adapter Env;
};

CONTRACT_TEST(ClipboardContract, ClipboardImplementations, TextArrivesByteForByte) {
  std::string pattern(100000, '\0');
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>('!' + i * 7 % 90);
  const std::string texts[] = {"plain", "two\r\nlines\r\n", "", "caf\xE9 \xA3", "trailing\n", pattern};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    const std::uint64_t before = this->Clip().Generation();
    this->Env.PutText(text);
    ASSERT_TRUE(this->HearsOfChangeFrom(before));
    const ClipboardFormats formats = this->Clip().Formats();
    EXPECT_TRUE(formats.Text);
    EXPECT_FALSE(formats.Bitmap || formats.Other || formats.Secret);
    std::string got = "stale";
    ASSERT_TRUE(this->Clip().GetText(got).Ok());
    EXPECT_TRUE(got == text) << got.size() << " bytes: " << got.substr(0, 20);
    std::string picture;
    EXPECT_FALSE(this->Clip().GetBitmap(picture).Ok());
  }
}

CONTRACT_TEST(ClipboardContract, ClipboardImplementations, PictureArrivesAsThePackedDibItWas) {
  using namespace dib_testing;
  const PictureSpec specs[] = {
      {"Rgb24", 40, 24, kBiRgb, 3, 2, 0, 0, {}, true},
      {"Indexed8", 40, 8, kBiRgb, 5, 3, 3, 3, {}, true},
      {"Rgb32", 40, 32, kBiRgb, 2, 2, 0, 0, {}, false},
  };
  for (const PictureSpec& spec : specs) {
    SCOPED_TRACE(spec.Name);
    const BuiltPicture put = BuildPicture(spec, false);
    const std::uint64_t before = this->Clip().Generation();
    this->Env.PutPicture(put.Packed);
    ASSERT_TRUE(this->HearsOfChangeFrom(before));
    const ClipboardFormats formats = this->Clip().Formats();
    EXPECT_TRUE(formats.Bitmap);
    EXPECT_FALSE(formats.Text || formats.Other || formats.Secret);
    std::string packed, why;
    ASSERT_TRUE(this->Clip().GetBitmap(packed).Ok());
    const auto got = Dib::FromPacked(packed, &why);
    ASSERT_TRUE(got) << why;
    EXPECT_EQ(got->Width(), spec.Width);
    EXPECT_EQ(got->Height(), spec.Rows);
    EXPECT_EQ(got->BitCount(), spec.BitCount);
    EXPECT_FALSE(got->TopDown());
    // The colour table and every pixel, byte for byte (not the rows' padding).
    EXPECT_EQ(packed.substr(40, got->PixelOffset() - 40), put.Packed.substr(40, put.PixelOffset - 40));
    const std::size_t used = (static_cast<std::size_t>(spec.Width) * spec.BitCount + 7) / 8;
    for (int row = 0; row < spec.Rows; ++row)
      EXPECT_EQ(packed.substr(got->PixelOffset() + got->Stride() * row, used),
                put.Packed.substr(put.PixelOffset + put.Stride * row, used))
          << "row " << row;
    std::string text;
    EXPECT_FALSE(this->Clip().GetText(text).Ok());
  }
}

CONTRACT_TEST(ClipboardContract, ClipboardImplementations, OtherContentIsNeitherTextNorPicture) {
  const std::uint64_t before = this->Clip().Generation();
  this->Env.PutOther();
  ASSERT_TRUE(this->HearsOfChangeFrom(before));
  const ClipboardFormats formats = this->Clip().Formats();
  EXPECT_TRUE(formats.Other);
  EXPECT_FALSE(formats.Text || formats.Bitmap || formats.Secret);
  std::string text, picture;
  EXPECT_FALSE(this->Clip().GetText(text).Ok());
  EXPECT_FALSE(this->Clip().GetBitmap(picture).Ok());
}

CONTRACT_TEST(ClipboardContract, ClipboardImplementations, LookingChangesNothing) {
  const std::uint64_t before = this->Clip().Generation();
  this->Env.PutText("looked at");
  ASSERT_TRUE(this->HearsOfChangeFrom(before));
  const std::uint64_t generation = this->Clip().Generation();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(this->Clip().Formats().Text);
    std::string text;
    ASSERT_TRUE(this->Clip().GetText(text).Ok());
    ASSERT_EQ(text, "looked at");
    this->Env.Settle();
    ASSERT_EQ(this->Clip().Generation(), generation) << "look " << i;
  }
  EXPECT_EQ(this->Env.TextSeenByOthers(), "looked at");
}

CONTRACT_TEST(ClipboardContract, ClipboardImplementations, EmptyLeavesNothingForAnyone) {
  const std::uint64_t before = this->Clip().Generation();
  this->Env.PutText("to be emptied");
  ASSERT_TRUE(this->HearsOfChangeFrom(before));
  ASSERT_TRUE(this->Clip().Formats().Text);
  const std::uint64_t full = this->Clip().Generation();
  ASSERT_TRUE(this->Clip().Empty().Ok());
  EXPECT_FALSE(this->Clip().Formats().Any());
  EXPECT_TRUE(this->Eventually([&] { return this->Env.EmptyForOthers(); }));
  // Our own change counts as one, like anybody's, and then all is still.
  ASSERT_TRUE(this->HearsOfChangeFrom(full));
  const std::uint64_t empty = this->Clip().Generation();
  for (int i = 0; i < 20; ++i) this->Env.Settle();
  EXPECT_EQ(this->Clip().Generation(), empty);
  EXPECT_FALSE(this->Clip().Formats().Any());
  std::string text;
  EXPECT_FALSE(this->Clip().GetText(text).Ok());
}

// A tick reads only what it has looked at (and checked for a secret): a copy that came
// after the look is not handed over, whether or not news of it has come, and one whose
// news has not come yet is not emptied away unseen.
CONTRACT_TEST(ClipboardContract, ClipboardImplementations, NothingIsReadOrEmptiedAfterAnUnseenChange) {
  const std::uint64_t before = this->Clip().Generation();
  this->Env.PutText("looked at");
  ASSERT_TRUE(this->HearsOfChangeFrom(before));
  ASSERT_TRUE(this->Clip().Formats().Text);
  const std::uint64_t looked = this->Clip().Generation();
  this->Env.PutText("copied after the look");
  ASSERT_EQ(this->Env.TextSeenByOthers(), "copied after the look");

  EXPECT_TRUE(this->Clip().Empty().Ok());
  EXPECT_EQ(this->Env.TextSeenByOthers(), "copied after the look");
  std::string text = "stale";
  EXPECT_FALSE(this->Clip().GetText(text).Ok()) << "read: " << text;
  EXPECT_NE(text, "copied after the look");
  std::string picture;
  EXPECT_FALSE(this->Clip().GetBitmap(picture).Ok());

  // Heard of, not yet looked at: still not handed over.
  ASSERT_TRUE(this->HearsOfChangeFrom(looked));
  text = "stale";
  EXPECT_FALSE(this->Clip().GetText(text).Ok()) << "read: " << text;
  EXPECT_NE(text, "copied after the look");

  // The next look sees it, and then it is read.
  EXPECT_TRUE(this->Clip().Formats().Text);
  ASSERT_TRUE(this->Clip().GetText(text).Ok());
  EXPECT_EQ(text, "copied after the look");
}

}  // namespace capsmith::contract
