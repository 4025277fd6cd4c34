// The rule by which both Linux clipboards know a copy a clipboard keeper puts back after
// our emptying, on a clock of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/qt/put_back.h"

namespace capsmith {
namespace {

using std::chrono::milliseconds;
using Types = std::vector<std::string>;

const Types kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING"};

// A selection as a reader sees it: its data under each type, and what was asked of it.
struct Selection {
  std::map<std::string, std::string> Data;
  std::vector<std::string> Asked;
  std::string Held;
  PutBackWatch::Reader Reader() {
    return [this](const std::string& type, std::uint64_t) -> const std::string* {
      Asked.push_back(type);
      const auto found = Data.find(type);
      if (found == Data.end()) return nullptr;
      Held = found->second;
      return &Held;
    };
  }
};

class PutBackTest : public ::testing::Test {
 protected:
  // A copy of "kept" is taken and emptied at the test's time zero.
  void SetUp() override {
    Watch.Changed(Now);
    ASSERT_FALSE(Watch.IsPutBack(kTextTypes, Reader(First)));
    EXPECT_TRUE(First.Asked.empty());  // nothing to compare with: nothing read
    Watch.Took("UTF8_STRING", "kept");
    Watch.Emptied(Now);
  }
  static PutBackWatch::Reader Reader(Selection& s) { return s.Reader(); }
  // A new selection `after` our emptying.
  // From a known keeper with olderToo.
  bool Comes(milliseconds after, const Types& types, Selection& s, bool olderToo = false) {
    Watch.Changed(Now + after);
    return Watch.IsPutBack(types, s.Reader(), olderToo);
  }

  PutBackWatch Watch;
  PutBackWatch::Clock::time_point Now{};
  Selection First{{{"UTF8_STRING", "kept"}}};
};

struct PutBackCase {
  const char* Name;
  int AfterMs;
  Types Offered;
  std::map<std::string, std::string> Data;
  bool PutBack;
};

class PutBackCases : public PutBackTest, public ::testing::WithParamInterface<PutBackCase> {};

TEST_P(PutBackCases, IsKnownByItsTimeTypesAndData) {
  const PutBackCase& c = GetParam();
  Selection s{c.Data};
  EXPECT_EQ(Comes(milliseconds(c.AfterMs), c.Offered, s), c.PutBack);
  // Judged once: asking again reads nothing more.
  const std::size_t asked = s.Asked.size();
  EXPECT_FALSE(Watch.IsPutBack(c.Offered, s.Reader()));
  EXPECT_EQ(s.Asked.size(), asked);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, PutBackCases,
    ::testing::Values(PutBackCase{"SameAtOnce", 5, kTextTypes, {{"UTF8_STRING", "kept"}}, true},
                      PutBackCase{"SameJustInTime", 999, kTextTypes, {{"UTF8_STRING", "kept"}}, true},
                      PutBackCase{"SameTooLate", 1000, kTextTypes, {{"UTF8_STRING", "kept"}}, false},
                      PutBackCase{"OtherData", 5, kTextTypes, {{"UTF8_STRING", "kepT"}}, false},
                      PutBackCase{"LongerData", 5, kTextTypes, {{"UTF8_STRING", "kept!"}}, false},
                      PutBackCase{"TypesInAnotherOrder",
                                  5,
                                  {"UTF8_STRING", "text/plain;charset=utf-8"},
                                  {{"UTF8_STRING", "kept"}},
                                  true},
                      // A keeper that keeps less than the copy held, under the type that was read.
                      PutBackCase{"FewerTypes", 5, {"UTF8_STRING"}, {{"UTF8_STRING", "kept"}}, true},
                      // ... but not under it: nothing to know it by.
                      PutBackCase{"OnlyATypeNotRead",
                                  5,
                                  {"text/plain;charset=utf-8"},
                                  {{"text/plain;charset=utf-8", "kept"}},
                                  false},
                      PutBackCase{
                          "AnotherType", 5, {"UTF8_STRING", "STRING"}, {{"UTF8_STRING", "kept"}}, false},
                      PutBackCase{"MoreTypes",
                                  5,
                                  {"text/plain;charset=utf-8", "UTF8_STRING", "image/png"},
                                  {{"UTF8_STRING", "kept"}},
                                  false},
                      // Offered, but not handed over: a copy left to be read the usual way.
                      PutBackCase{"Unreadable", 5, kTextTypes, {}, false}),
    [](const ::testing::TestParamInfo<PutBackCase>& info) { return std::string(info.param.Name); });

TEST_F(PutBackTest, ASecondKeeperTakingOverThePutBackCopyIsKnownToo) {
  Selection first{{{"UTF8_STRING", "kept"}}}, second{{{"UTF8_STRING", "kept"}}};
  EXPECT_TRUE(Comes(milliseconds(20), kTextTypes, first));
  EXPECT_TRUE(Comes(milliseconds(300), kTextTypes, second));
  EXPECT_EQ(second.Asked, std::vector<std::string>{"UTF8_STRING"});
}

TEST_F(PutBackTest, ANewCopyEndsTheWatch) {
  Selection other{{{"UTF8_STRING", "new"}}}, same{{{"UTF8_STRING", "kept"}}};
  EXPECT_FALSE(Comes(milliseconds(20), kTextTypes, other));
  // The same text copied again right after is a copy of its own, not a keeper's.
  EXPECT_FALSE(Comes(milliseconds(40), kTextTypes, same));
  EXPECT_TRUE(same.Asked.empty());
}

TEST_F(PutBackTest, TheNextEmptyingWatchesForTheCopyItEmptied) {
  Selection other{{{"UTF8_STRING", "new"}}};
  ASSERT_FALSE(Comes(milliseconds(20), kTextTypes, other));
  Watch.Took("UTF8_STRING", "new");
  Watch.Emptied(Now + milliseconds(30));
  Selection back{{{"UTF8_STRING", "new"}}};
  EXPECT_TRUE(Comes(milliseconds(40), kTextTypes, back));
}

// The copies emptied one after the other: "kept" (by SetUp), then "second", then a text
// with a picture; the last emptying at 300 ms. A keeper that had not read the newest ones
// puts back one before them.
class PutBackHistoryTest : public PutBackTest {
 protected:
  void SetUp() override {
    PutBackTest::SetUp();
    Empty(100, kTextTypes, {{"UTF8_STRING", "second"}});
    Empty(300, kBoth, {{"UTF8_STRING", "caption"}, {"image/png", "pixels"}});
  }
  // A new copy of this data comes at `at` ms, is taken and emptied.
  void Empty(int at, const Types& types, const std::map<std::string, std::string>& data) {
    Selection s{data};
    Watch.Changed(Now + milliseconds(at - 10));
    ASSERT_FALSE(Watch.IsPutBack(types, s.Reader()));
    for (const auto& [type, bytes] : data) Watch.Took(type, bytes);
    Watch.Emptied(Now + milliseconds(at));
  }
  const Types kBoth = {"UTF8_STRING", "image/png"};
};

struct HistoryCase {
  const char* Name;
  int AfterMs;  // after the last emptying
  Types Offered;
  std::map<std::string, std::string> Data;
  bool ByAKeeper;     // put back, by a known keeper
  bool ByAnyoneElse;  // put back, by an owner not known as one
  std::size_t Reads;  // of the selection by a known keeper, each type once
};

class PutBackHistoryCases : public PutBackHistoryTest,
                            public ::testing::WithParamInterface<std::tuple<HistoryCase, bool>> {};

TEST_P(PutBackHistoryCases, TheLastFromAnyoneAnyOfTheLastFewFromAKeeper) {
  const auto& [c, keeper] = GetParam();
  Selection s{c.Data};
  EXPECT_EQ(Comes(milliseconds(300 + c.AfterMs), c.Offered, s, keeper),
            keeper ? c.ByAKeeper : c.ByAnyoneElse);
  if (keeper) {
    EXPECT_EQ(s.Asked.size(), c.Reads);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Selections, PutBackHistoryCases,
    ::testing::Combine(
        ::testing::Values(
            HistoryCase{"TheLast",
                        5,
                        {"UTF8_STRING", "image/png"},
                        {{"UTF8_STRING", "caption"}, {"image/png", "pixels"}},
                        true,
                        true,
                        2},
            // The text of the last copy without its picture.
            HistoryCase{"TheLastsTextAlone", 5, {"UTF8_STRING"}, {{"UTF8_STRING", "caption"}}, true, true, 1},
            HistoryCase{"TheOneBefore", 5, kTextTypes, {{"UTF8_STRING", "second"}}, true, false, 1},
            HistoryCase{"TheFirst", 5, kTextTypes, {{"UTF8_STRING", "kept"}}, true, false, 1},
            // A keeper on a loaded machine may be seconds late; anyone else that late is a
            // new copy.
            HistoryCase{"TheFirstLate", 1000, kTextTypes, {{"UTF8_STRING", "kept"}}, true, false, 1},
            HistoryCase{"TheLastLate",
                        4990,
                        {"UTF8_STRING", "image/png"},
                        {{"UTF8_STRING", "caption"}, {"image/png", "pixels"}},
                        true,
                        false,
                        2},
            HistoryCase{"TheLastTooLate",
                        5000,
                        {"UTF8_STRING", "image/png"},
                        {{"UTF8_STRING", "caption"}, {"image/png", "pixels"}},
                        false,
                        false,
                        0},
            // An older copy's text under the last one's picture: only the last offered a
            // picture, and its text differs.
            HistoryCase{"AMixOfTwo",
                        5,
                        {"UTF8_STRING", "image/png"},
                        {{"UTF8_STRING", "second"}, {"image/png", "pixels"}},
                        false,
                        false,
                        1},
            HistoryCase{"NoneOfThem", 5, kTextTypes, {{"UTF8_STRING", "third"}}, false, false, 1}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<HistoryCase, bool>>& info) {
      return std::string(std::get<0>(info.param).Name) +
             (std::get<1>(info.param) ? "ByAKeeper" : "ByAnyoneElse");
    });

TEST_F(PutBackHistoryTest, KeepersPuttingBackOlderCopiesInTurnAreKnownEachTime) {
  // Keepers, each with a copy of its own, taking the selection from each other.
  Selection second{{{"UTF8_STRING", "second"}}}, kept{{{"UTF8_STRING", "kept"}}},
      caption{{{"UTF8_STRING", "caption"}}};
  EXPECT_TRUE(Comes(milliseconds(305), kTextTypes, second, true));
  EXPECT_TRUE(Comes(milliseconds(310), kTextTypes, kept, true));
  EXPECT_TRUE(Comes(milliseconds(320), {"UTF8_STRING"}, caption, true));
  // A new copy ends the watch: the older ones, copied again, are copies of their own.
  Selection fresh{{{"UTF8_STRING", "fresh"}}}, again{{{"UTF8_STRING", "second"}}};
  EXPECT_FALSE(Comes(milliseconds(330), kTextTypes, fresh, true));
  EXPECT_FALSE(Comes(milliseconds(340), kTextTypes, again, true));
  EXPECT_TRUE(again.Asked.empty());
}

// n copies "copy 1" ... "copy n" (or n of `same`), each new, taken and emptied further apart
// than even a known keeper's time after `from` ms; the last emptying at the time returned.
int EmptyCopies(PutBackWatch& watch, PutBackWatch::Clock::time_point zero, int from, std::size_t n,
                const std::string& same = "") {
  int at = from;
  for (std::size_t i = 1; i <= n; ++i) {
    at = from + static_cast<int>(i) * static_cast<int>(PutBackWatch::kKeeperWindow.count() + 1000);
    const std::string text = same.empty() ? "copy " + std::to_string(i) : same;
    Selection s{{{"UTF8_STRING", text}}};
    watch.Changed(zero + milliseconds(at - 10));
    EXPECT_FALSE(watch.IsPutBack(kTextTypes, s.Reader(), true)) << text;
    watch.Took("UTF8_STRING", text);
    watch.Emptied(zero + milliseconds(at));
  }
  return at;
}

TEST_F(PutBackTest, OnlyTheLastFewCopiesAreKnown) {
  // "kept" was emptied first; as many copies after it as are remembered push it out.
  const int last = EmptyCopies(Watch, Now, 0, PutBackWatch::kRemembered);
  Selection oldest{{{"UTF8_STRING", "kept"}}};
  EXPECT_FALSE(Comes(milliseconds(last + 5), kTextTypes, oldest, true));
  // Taken as a new copy, it pushes out "copy 1" in turn.
  Watch.Took("UTF8_STRING", "kept");
  Watch.Emptied(Now + milliseconds(last + 10));
  Selection second{{{"UTF8_STRING", "copy 2"}}}, first{{{"UTF8_STRING", "copy 1"}}};
  EXPECT_TRUE(Comes(milliseconds(last + 15), kTextTypes, second, true));
  EXPECT_FALSE(Comes(milliseconds(last + 20), kTextTypes, first, true));
}

TEST_F(PutBackTest, ACopyEmptiedAgainAndAgainIsRememberedOnce) {
  // "kept" emptied again and again takes one place, not all of them.
  int last = EmptyCopies(Watch, Now, 0, PutBackWatch::kRemembered + 2, "kept");
  last = EmptyCopies(Watch, Now, last, PutBackWatch::kRemembered - 1);
  Selection kept{{{"UTF8_STRING", "kept"}}};
  EXPECT_TRUE(Comes(milliseconds(last + 5), kTextTypes, kept, true));
}

TEST_F(PutBackTest, EveryReadOfTheEmptiedCopyMustMatch) {
  // A copy of text and picture: both were read, both are compared.
  const Types both = {"UTF8_STRING", "image/png"};
  Watch.Changed(Now);
  ASSERT_FALSE(Watch.IsPutBack(both, First.Reader()));
  Watch.Took("UTF8_STRING", "caption");
  Watch.Took("image/png", "pixels");
  Watch.Emptied(Now);
  Selection otherPicture{{{"UTF8_STRING", "caption"}, {"image/png", "other pixels"}}};
  EXPECT_FALSE(Comes(milliseconds(10), both, otherPicture));
  EXPECT_EQ(otherPicture.Asked, (std::vector<std::string>{"UTF8_STRING", "image/png"}));

  Watch.Took("UTF8_STRING", "caption");
  Watch.Took("image/png", "pixels");
  Watch.Emptied(Now + milliseconds(20));
  Selection same{{{"UTF8_STRING", "caption"}, {"image/png", "pixels"}}};
  EXPECT_TRUE(Comes(milliseconds(30), both, same));
  // A keeper that kept the text alone puts that back.
  Selection textAlone{{{"UTF8_STRING", "caption"}}};
  EXPECT_TRUE(Comes(milliseconds(40), {"UTF8_STRING"}, textAlone));
}

TEST_F(PutBackTest, ACopyNothingWasReadOfIsNotWatchedFor) {
  Selection other{{{"UTF8_STRING", "other"}}};
  ASSERT_FALSE(Comes(milliseconds(10), kTextTypes, other));
  Watch.Emptied(Now + milliseconds(20));  // emptied unread (content of another kind)
  Selection same{{{"UTF8_STRING", "other"}}};
  EXPECT_FALSE(Comes(milliseconds(30), kTextTypes, same));
  EXPECT_TRUE(same.Asked.empty());
}

TEST_F(PutBackTest, AChangeWhileReadingLeavesTheNewerSelectionToBeJudgedOnItsOwn) {
  Selection newer{{{"UTF8_STRING", "kept"}}};
  bool changed = false;
  Watch.Changed(Now + milliseconds(10));
  EXPECT_FALSE(
      Watch.IsPutBack(kTextTypes, [&](const std::string& type, std::uint64_t size) -> const std::string* {
        if (!changed) {
          changed = true;
          Watch.Changed(Now + milliseconds(15));  // taken over while it answers
        }
        return newer.Reader()(type, size);
      }));
  EXPECT_TRUE(Watch.IsPutBack(kTextTypes, newer.Reader()));
}

}  // namespace
}  // namespace capsmith
