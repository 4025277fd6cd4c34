#include "platform/qt/put_back.h"

#include <algorithm>

namespace capsmith {

void PutBackWatch::Changed(Clock::time_point now) {
  ++Serial_;
  Current_ = {{}, Serial_};
  CurrentTypes_.clear();
  InWindow_ = Watching_ && now - EmptiedAt_ < kWindow;
}

bool PutBackWatch::IsPutBack(const std::vector<std::string>& types, const Reader& read) {
  const std::uint64_t serial = Serial_;
  if (Judged_ == serial) return false;  // judged already, or being judged
  Judged_ = serial;
  CurrentTypes_ = types;
  // A keeper may keep less than the copy held (the text of a text with a picture), never
  // more, and nothing else.
  const bool fewerOrSame =
      !types.empty() && std::all_of(types.begin(), types.end(), [&](const std::string& type) {
        return std::find(EmptiedTypes_.begin(), EmptiedTypes_.end(), type) != EmptiedTypes_.end();
      });
  if (!InWindow_ || !fewerOrSame) {
    // A new copy, or one too late: the next emptying starts the next watch.
    Watching_ = false;
    return false;
  }
  // What the emptied copy gave under the types still offered must come again, byte for byte.
  bool same = true;
  std::vector<Taken> reads;
  for (const Taken& expected : Emptied_.Reads) {
    if (std::find(types.begin(), types.end(), expected.Type) == types.end()) continue;
    const std::string* data = read(expected.Type, expected.Size);
    // A change while reading: the newer selection is judged on its own.
    if (Serial_ != serial) return false;
    const Taken taken = data ? Taken{expected.Type, data->size(), std::hash<std::string>{}(*data)} : Taken{};
    if (!data || taken.Size != expected.Size || taken.Digest != expected.Digest) {
      same = false;
      break;
    }
    reads.push_back(taken);
  }
  same = same && !reads.empty();
  // What was read stands as read of this copy either way.
  for (const Taken& taken : reads) Current_.Reads.push_back(taken);
  if (!same) Watching_ = false;
  return same;
}

void PutBackWatch::Took(const std::string& type, const std::string& data) {
  const Taken taken{type, data.size(), std::hash<std::string>{}(data)};
  const auto found = std::find_if(Current_.Reads.begin(), Current_.Reads.end(),
                                  [&](const Taken& read) { return read.Type == type; });
  if (found != Current_.Reads.end())
    *found = taken;
  else
    Current_.Reads.push_back(taken);
}

void PutBackWatch::Emptied(Clock::time_point now) {
  // Only a copy whose data we took can be known again.
  Watching_ = !Current_.Reads.empty();
  if (Watching_) {
    Emptied_ = Current_;
    EmptiedTypes_ = CurrentTypes_;
    EmptiedAt_ = now;
  }
  // Nothing is there now; the news of it coming back is not a new selection.
  Current_ = {{}, Current_.Serial};
  InWindow_ = false;
}

}  // namespace capsmith
