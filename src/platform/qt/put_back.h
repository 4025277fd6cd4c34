#pragma once
// Clipboard keepers (xfce4-clipman, diodon, Klipper's "prevent empty clipboard") put the last
// copy back the moment the clipboard is emptied. Taken for a new copy, it would be emptied
// again and put back again, five times a second for as long as both run, and every other
// clipboard tool would take each turn as a new copy. Both Linux clipboards know such a copy
// by one rule: it comes within a second of our emptying, offers the types the copy we
// emptied offered (or some of them: a keeper may keep only the text of a text with a
// picture), and under them gives the same bytes as that copy did.
//
// The copy a keeper puts back is the last one it read, which on a busy machine is not
// always the one we emptied last: one we emptied before the keeper had read it never
// reached its history, and the keeper puts back the one before (diodon and the tests' own
// keeper do). Taken, that older copy would be captured a second time and emptied, and the
// keeper would put the newer one back... So from an owner known to be a keeper (one that
// has put a copy back before, as the caller knows it) any of the last few copies we emptied
// counts as put back; from anyone else only the last one does, so that a user who copies
// an earlier text again right after another is not taken for a keeper.
//
// A keeper known so is given longer to put a copy back (kKeeperWindow): under load one
// may come back a few seconds late, and taken for a new copy it would be emptied again.
//
// Such a copy offers nothing: it is neither captured nor emptied again, and the watcher
// goes back to sleep. Every selection that comes within the second is judged, not only the
// first: a second keeper may take over the copy the first one put back. One that is not a
// copy put back is a new copy, and ends the watch until the next emptying.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace capsmith {

class PutBackWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // How soon after our emptying a keeper's copy is expected; from an owner known to be a
  // keeper, which on a loaded machine may take longer to put it back, a while longer.
  static constexpr std::chrono::milliseconds kWindow{1000};
  static constexpr std::chrono::milliseconds kKeeperWindow{5000};
  // How many of the copies we emptied last a known keeper may put back.
  static constexpr std::size_t kRemembered = 8;
  // Reads data of the selection under this type, at most this many bytes (the most an
  // emptied copy gave under it): null when it is not offered or cannot be read, else the
  // data, held by the reader until its next call.
  using Reader = std::function<const std::string*(const std::string& type, std::uint64_t size)>;

  // Someone else's selection has taken the place of the last one (the news of our own
  // emptying coming back does not count).
  void Changed(Clock::time_point now = Clock::now());
  // Whether the selection that came last is a copy we emptied, put back, once its types
  // are known: the data the emptied copy gave is read again through read and compared
  // (with olderToo, from a known keeper, that of each of the last few, each type read
  // once). Judged once for each selection; without a watch running it reads nothing.
  bool IsPutBack(const std::vector<std::string>& types, const Reader& read, bool olderToo = false);
  // Data the current selection gave under this type (a read that succeeded).
  void Took(const std::string& type, const std::string& data);
  // We emptied the current selection: a copy of which we took data may come back.
  void Emptied(Clock::time_point now = Clock::now());

 private:
  struct Taken {
    std::string Type;
    std::uint64_t Size = 0;
    std::size_t Digest = 0;
    bool operator==(const Taken& other) const {
      return Type == other.Type && Size == other.Size && Digest == other.Digest;
    }
  };
  struct Copy {
    std::vector<Taken> Reads;
    std::vector<std::string> Types;
    std::uint64_t Serial = 0;  // of the selection
  };
  Copy Current_;
  std::deque<Copy> Emptied_;  // the newest first
  Clock::time_point EmptiedAt_;
  std::uint64_t Serial_ = 0;
  bool Watching_ = false;  // since our emptying, until a new copy comes
  // How long after our emptying the current selection came, while watching.
  std::optional<Clock::duration> CameAfter_;
  std::uint64_t Judged_ = ~0ull;  // the last selection judged
};

}  // namespace capsmith
