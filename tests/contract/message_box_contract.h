#pragma once
// What every MessageBoxes keeps to (see platform/message_box.h), run against each
// implementation, answered as a user answers: a button pressed, or Escape. A test program
// names the ones it covers, then includes this once:
//
//   using MessageBoxImplementations = capsmith::contract::Implementations<QtBoxes>;
//   #include "contract/message_box_contract.h"
//
// The suite is then MessageBoxContract/<Name>. The adapter:
//
//   static const char* Name();
//   bool Ready();                       // set up as it should be
//   MessageBoxes& Boxes();
//   // The next box, once it is open (its own event loop running), is answered so.
//   void AnswerNext(Press press);
//   // What the box answered last showed: its title, its text as the user reads it, and
//   // the answer codes of its buttons, in any order.
//   ShownBox LastShown();
//
// Escape on a box with Yes and No alone is left out: the system's own box ignores it
// there, others answer No.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contract/contract_support.h"
#include "platform/message_box.h"

namespace capsmith::contract {

template <class Adapter>
class MessageBoxContract : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Env.Ready()) << "the implementation under test could not be set up"; }
  MsgAnswer Ask(const std::string& text, MsgButtons buttons, Press press,
                const std::string& title = "Capsmith and NT", MsgIcon icon = MsgIcon::Question) {
    Env.AnswerNext(press);
    return Env.Boxes().Show(text, buttons, icon, title);
  }
  static std::vector<MsgAnswer> Sorted(std::vector<MsgAnswer> codes) {
    std::sort(codes.begin(), codes.end());
    return codes;
  }
  Adapter Env;
};

// Each button answers its standard code, and a box offers exactly its set's buttons.
CONTRACT_TEST(MessageBoxContract, MessageBoxImplementations, EachButtonAnswersItsCode) {
  const struct {
    MsgButtons Buttons;
    Press Pressed;
    MsgAnswer Answer;
    std::vector<MsgAnswer> Offered;
  } cases[] = {
      {MsgButtons::Ok, Press::Ok, MsgAnswer::Ok, {MsgAnswer::Ok}},
      {MsgButtons::YesNo, Press::Yes, MsgAnswer::Yes, {MsgAnswer::Yes, MsgAnswer::No}},
      {MsgButtons::YesNo, Press::No, MsgAnswer::No, {MsgAnswer::Yes, MsgAnswer::No}},
      {MsgButtons::YesNoCancel,
       Press::Yes,
       MsgAnswer::Yes,
       {MsgAnswer::Cancel, MsgAnswer::Yes, MsgAnswer::No}},
      {MsgButtons::YesNoCancel, Press::No, MsgAnswer::No, {MsgAnswer::Cancel, MsgAnswer::Yes, MsgAnswer::No}},
      {MsgButtons::YesNoCancel,
       Press::Cancel,
       MsgAnswer::Cancel,
       {MsgAnswer::Cancel, MsgAnswer::Yes, MsgAnswer::No}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("expecting " + std::to_string(static_cast<int>(c.Answer)));
    EXPECT_EQ(this->Ask("Overwrite the file?", c.Buttons, c.Pressed), c.Answer);
    const ShownBox shown = this->Env.LastShown();
    ASSERT_TRUE(shown.Shown);
    EXPECT_EQ(this->Sorted(shown.Buttons), this->Sorted(c.Offered));
  }
}

// Escape answers Cancel where there is a Cancel button, and OK on a box with OK alone.
CONTRACT_TEST(MessageBoxContract, MessageBoxImplementations, EscapeAnswersCancelOrOk) {
  EXPECT_EQ(this->Ask("Overwrite?", MsgButtons::YesNoCancel, Press::Escape), MsgAnswer::Cancel);
  EXPECT_EQ(this->Ask("Could not write the file.", MsgButtons::Ok, Press::Escape, "Capsmith & NT",
                      MsgIcon::Exclamation),
            MsgAnswer::Ok);
}

// The title is the caller's, and the text reads as given: line breaks, markup and
// ampersands as they are (file names hold any of them), at any length.
CONTRACT_TEST(MessageBoxContract, MessageBoxImplementations, TitleAndTextAreShownAsGiven) {
  std::string longText;
  while (longText.size() < 2000) longText += "C:\\caps\\a rather long folder name\\screen.TXT ";
  const std::string texts[] = {"The text file could not be opened.\nChoose another one.",
                               "<b>not bold</b> & <i>C:\\caps\\x.TXT</i> &amp; %s", "Overwrite it?",
                               longText};
  for (const std::string title : {"Capsmith & NT", "Capsmith and NT"}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(title + ": " + text.substr(0, 30));
      EXPECT_EQ(this->Ask(text, MsgButtons::Ok, Press::Ok, title, MsgIcon::Information), MsgAnswer::Ok);
      const ShownBox shown = this->Env.LastShown();
      ASSERT_TRUE(shown.Shown);
      EXPECT_EQ(shown.Title, title);
      EXPECT_EQ(shown.Text, text);
    }
  }
}

}  // namespace capsmith::contract
