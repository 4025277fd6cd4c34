#pragma once
// Clipboard keepers (xfce4-clipman, diodon, Klipper's "prevent empty clipboard") put the last
// copy back the moment the clipboard is emptied. Taken for a new copy, it would be emptied
// again and put back again, five times a second for as long as both run, and every other
// clipboard tool would take each turn as a new copy. Both Linux clipboards know such a copy
// by one rule: it comes within a second of our emptying, offers the types the copy we
// emptied offered (or some of them: a keeper may keep only the text of a text with a
// picture), and under them gives the same bytes as that copy did. Such a copy offers
// nothing: it is neither captured nor emptied again, and the watcher goes back to sleep.
//
// Every selection that comes within the second is judged, not only the first: a second
// keeper may take over the copy the first one put back. One that is not the copy put back
// is a new copy, and ends the watch until the next emptying.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capsmith {

class PutBackWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // How soon after our emptying a keeper's copy is expected.
  static constexpr std::chrono::milliseconds kWindow{1000};
  // Reads data of the selection under this type, at most this many bytes (what the
  // emptied copy gave under it): null when it is not offered or cannot be read, else the
  // data, held by the reader until its next call.
  using Reader = std::function<const std::string*(const std::string& type, std::uint64_t size)>;

  // Someone else's selection has taken the place of the last one (the news of our own
  // emptying coming back does not count).
  void Changed(Clock::time_point now = Clock::now());
  // Whether the selection that came last is the copy we emptied put back, once its types
  // are known: the data the emptied copy gave is read again through read and compared.
  // Judged once for each selection; without a watch running it reads nothing.
  bool IsPutBack(const std::vector<std::string>& types, const Reader& read);
  // Data the current selection gave under this type (a read that succeeded).
  void Took(const std::string& type, const std::string& data);
  // We emptied the current selection: a copy of which we took data may come back.
  void Emptied(Clock::time_point now = Clock::now());

 private:
  struct Taken {
    std::string Type;
    std::uint64_t Size = 0;
    std::size_t Digest = 0;
  };
  struct Copy {
    std::vector<Taken> Reads;
    std::uint64_t Serial = 0;  // of the selection
  };

  Copy Current_;
  std::vector<std::string> CurrentTypes_;
  Copy Emptied_;
  std::vector<std::string> EmptiedTypes_;
  Clock::time_point EmptiedAt_;
  std::uint64_t Serial_ = 0;
  bool Watching_ = false;         // since our emptying, until a new copy comes
  bool InWindow_ = false;         // the current selection came within the window
  std::uint64_t Judged_ = ~0ull;  // the last selection judged
};

}  // namespace capsmith
