#include "platform/qt/put_back.h"

#include <algorithm>

namespace capsmith {
namespace {

bool Has(const std::vector<std::string>& types, const std::string& type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

void PutBackWatch::Changed(Clock::time_point now) {
  ++Serial_;
  Current_ = {{}, {}, Serial_};
  CameAfter_ = Watching_ ? std::optional<Clock::duration>(now - EmptiedAt_) : std::nullopt;
}

bool PutBackWatch::IsPutBack(const std::vector<std::string>& types, const Reader& read, bool olderToo) {
  const std::uint64_t serial = Serial_;
  if (Judged_ == serial) return false;  // judged already, or being judged
  Judged_ = serial;
  Current_.Types = types;
  // A keeper may keep less than the copy held (the text of a text with a picture), never
  // more, and nothing else.
  std::vector<const Copy*> candidates;
  if (CameAfter_ && *CameAfter_ < (olderToo ? kKeeperWindow : kWindow) && !types.empty()) {
    for (const Copy& emptied : Emptied_) {
      if (std::all_of(types.begin(), types.end(),
                      [&](const std::string& type) { return Has(emptied.Types, type); }))
        candidates.push_back(&emptied);
      if (!olderToo) break;  // the last one alone
    }
  }
  if (candidates.empty()) {
    // A new copy, or one too late: the next emptying starts the next watch.
    Watching_ = false;
    return false;
  }
  // Each type is read once, at most as long as the longest copy gave it, and compared with
  // every copy that gave it.
  std::vector<Taken> reads;
  std::vector<std::string> unreadable;
  const auto readOf = [&](const std::string& type) -> const Taken* {
    for (const Taken& taken : reads)
      if (taken.Type == type) return &taken;
    if (Has(unreadable, type)) return nullptr;
    std::uint64_t most = 0;
    for (const Copy* copy : candidates)
      for (const Taken& expected : copy->Reads)
        if (expected.Type == type) most = std::max(most, expected.Size);
    const std::string* data = read(type, most);
    if (!data) {
      unreadable.push_back(type);
      return nullptr;
    }
    reads.push_back({type, data->size(), std::hash<std::string>{}(*data)});
    return &reads.back();
  };
  bool same = false;
  std::vector<Taken> matched;  // reads that gave what an emptied copy gave
  for (const Copy* copy : candidates) {
    // What the emptied copy gave under the types still offered must come again, byte for byte.
    bool matches = true;
    std::size_t compared = 0;
    for (const Taken& expected : copy->Reads) {
      if (!Has(types, expected.Type)) continue;
      const Taken* taken = readOf(expected.Type);
      // A change while reading: the newer selection is judged on its own.
      if (Serial_ != serial) return false;
      if (!taken || !(*taken == expected)) {
        matches = false;
        break;
      }
      ++compared;
      if (std::find(matched.begin(), matched.end(), *taken) == matched.end()) matched.push_back(*taken);
    }
    if (matches && compared > 0) {
      same = true;
      break;
    }
  }
  // What was read and found as it was stands as read of this copy either way.
  Current_.Reads = std::move(matched);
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
    // The same copy emptied again takes its place at the front.
    Emptied_.erase(std::remove_if(Emptied_.begin(), Emptied_.end(),
                                  [&](const Copy& copy) {
                                    return copy.Reads == Current_.Reads && copy.Types == Current_.Types;
                                  }),
                   Emptied_.end());
    Emptied_.push_front(Current_);
    if (Emptied_.size() > kRemembered) Emptied_.pop_back();
    EmptiedAt_ = now;
  }
  // Nothing is there now; the news of it coming back is not a new selection.
  Current_ = {{}, {}, Current_.Serial};
  CameAfter_.reset();
}

}  // namespace capsmith
