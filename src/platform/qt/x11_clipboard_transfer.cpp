// The transfer of one target from the selection's owner: the request, the answer's
// property read in slices, INCR transfers within their limits of time and size.
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/qt/x11_clipboard.h"

namespace capsmith {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint64_t kRetiredNames = 1024;  // names that replace abandoned properties
// A property is read in slices of this many 4-byte units, so that a big reply is never
// held twice (once by xcb, once by us).
constexpr std::uint32_t kSliceUnits = 4u << 20;  // 16 MiB
// INCR chunks gather in blocks of this size (each a mapping of its own, given back whole
// when freed), joined once at the end: a transfer of N bytes peaks at N + one block.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

// The pieces of an INCR transfer.
class Pieces {
 public:
  void Append(const char* data, std::size_t size) {
    Size_ += size;
    while (size > 0) {
      if (Blocks_.empty() || Blocks_.back().size() >= kBlockBytes) {
        Blocks_.emplace_back();
        if (Blocks_.size() > 1) Blocks_.back().reserve(kBlockBytes);
      }
      std::string& block = Blocks_.back();
      const std::size_t take = std::min(size, kBlockBytes - block.size());
      block.append(data, take);
      data += take;
      size -= take;
    }
  }
  std::uint64_t Size() const { return Size_; }
  std::string Take() {
    if (Blocks_.size() == 1) return std::move(Blocks_.front());
    std::string whole;
    whole.reserve(static_cast<std::size_t>(Size_));
    for (std::string& block : Blocks_) {
      whole.append(block);
      std::string().swap(block);
    }
    return whole;
  }

 private:
  std::vector<std::string> Blocks_;
  std::uint64_t Size_ = 0;
};

}  // namespace

X11Clipboard::Outcome X11Clipboard::Fetch(xcb_atom_t target, milliseconds firstAnswer, std::uint64_t limit,
                                          Reply& reply) {
  reply = {};
  const std::uint64_t generation = Generation_;
  const std::size_t slot = NextProperty_++ % Properties_.size();
  const xcb_atom_t property = Properties_[slot];
  const xcb_timestamp_t time = EventTime_;  // the change we are answering, as ICCCM asks
  Sent(xcb_convert_selection(Conn_, Window_, Clipboard_, target, property, time));
  xcb_flush(Conn_);
  // A change of owner seen before the answer ends the wait: the server tells us of the
  // change before it passes our request on, so an answer after it may come from the new
  // owner, which has not been looked at.
  auto answer = WaitFor(
      Clock::now() + firstAnswer,
      [&](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->requestor != Window_ || notify->selection != Clipboard_ || notify->target != target)
          return false;
        if (notify->property == property) return true;
        // A refusal names no property: only its time can tell it from a late one.
        return notify->property == XCB_NONE &&
               (notify->time == time || notify->time == XCB_CURRENT_TIME || time == XCB_CURRENT_TIME);
      },
      true);
  if (!answer) {
    if (Generation_ != generation) return Outcome::Changed;
    // An owner may be slow rather than dead (a compositor's bridge fetching from a busy
    // client): its answer, if it comes, is heard of in Handle().
    Late_ = {true, target, property, slot, time, generation};
    return Outcome::Timeout;
  }
  if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_NONE)
    return Outcome::Refused;
  PropertyReply head = TakeSlice(property, 0);
  if (!head || head->type == XCB_NONE) return Outcome::Refused;
  reply.Type = head->type;
  reply.Format = head->format;
  if (head->type == Incr_) {
    // Its value is a lower bound of the size to come. Taking it asked for the first chunk.
    if (head->format == 32 && xcb_get_property_value_length(head.get()) >= 4) {
      std::uint32_t atLeast = 0;
      std::memcpy(&atLeast, xcb_get_property_value(head.get()), 4);
      if (atLeast > limit) {
        RetireProperty(slot);
        return Outcome::TooBig;
      }
    }
    return ReadIncr(slot, limit, reply);
  }
  const std::uint64_t total =
      static_cast<std::uint64_t>(xcb_get_property_value_length(head.get())) + head->bytes_after;
  if (total > limit) {
    Sent(xcb_delete_property(Conn_, Window_, property));
    return Outcome::TooBig;
  }
  reply.Data.reserve(static_cast<std::size_t>(total));
  return ReadSlices(property, std::move(head), limit,
                    [&](const char* data, std::size_t size) { reply.Data.append(data, size); });
}

X11Clipboard::PropertyReply X11Clipboard::TakeSlice(xcb_atom_t property, std::uint32_t offset) {
  // The server deletes the property with the slice that reaches its end.
  const auto cookie =
      Sent(xcb_get_property(Conn_, 1, Window_, property, XCB_GET_PROPERTY_TYPE_ANY, offset, kSliceUnits));
  return {xcb_get_property_reply(Conn_, cookie, nullptr), std::free};
}

X11Clipboard::Outcome X11Clipboard::ReadSlices(xcb_atom_t property, PropertyReply slice, std::uint64_t room,
                                               const Sink& sink) {
  std::uint64_t taken = 0;
  std::uint32_t offset = 0;
  for (;;) {
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(slice.get()));
    if (taken + length > room) {
      if (slice->bytes_after) Sent(xcb_delete_property(Conn_, Window_, property));
      return Outcome::TooBig;
    }
    sink(static_cast<const char*>(xcb_get_property_value(slice.get())), length);
    taken += length;
    if (slice->bytes_after == 0) return Outcome::Data;
    offset += static_cast<std::uint32_t>(length / 4);
    slice = TakeSlice(property, offset);
    if (!slice) return Outcome::Refused;
  }
}

X11Clipboard::Outcome X11Clipboard::ReadIncr(std::size_t slot, std::uint64_t limit, Reply& reply) {
  // Each chunk taken (and so deleted) asks the owner for the next; an empty one ends the
  // transfer. The owner gets a total time that grows with what it has sent, so a quick
  // one may bring a big copy while a trickle is cut off after a few seconds.
  ++IncrTransfers_;
  const xcb_atom_t property = Properties_[slot];
  const std::uint64_t generation = Generation_;
  const auto start = Clock::now();
  Pieces pieces;
  bool typed = false;
  try {
    for (;;) {
      const auto allowed =
          start + Limits_.TransferTime +
          milliseconds(pieces.Size() * 1000 / std::max<std::uint64_t>(Limits_.BytesPerSecond, 1));
      const auto now = Clock::now();
      const auto isChunk = [&](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return notify->window == Window_ && notify->atom == property &&
               notify->state == XCB_PROPERTY_NEW_VALUE;
      };
      std::unique_ptr<xcb_generic_event_t, void (*)(void*)> chunk(nullptr, std::free);
      if (now < allowed) chunk = WaitFor(std::min(now + selection::kChunkWait, allowed), isChunk, true);
      if (!chunk) {
        RetireProperty(slot);
        if (Generation_ != generation) return Outcome::Changed;
        return Clock::now() >= allowed ? Outcome::TooSlow : Outcome::Timeout;
      }
      PropertyReply head = TakeSlice(property, 0);
      if (!head) {
        RetireProperty(slot);
        return Outcome::Refused;
      }
      if (xcb_get_property_value_length(head.get()) == 0 && head->bytes_after == 0) {
        reply.Data = pieces.Take();
        return Outcome::Data;
      }
      if (!typed) {  // the chunks' type is the data's
        reply.Type = head->type;
        reply.Format = head->format;
        typed = true;
      }
      const Outcome outcome =
          ReadSlices(property, std::move(head), limit - pieces.Size(),
                     [&](const char* data, std::size_t size) { pieces.Append(data, size); });
      if (outcome != Outcome::Data) {
        RetireProperty(slot);
        return outcome;
      }
    }
  } catch (...) {
    RetireProperty(slot);
    throw;
  }
}

void X11Clipboard::RetireProperty(std::size_t slot) {
  // The owner of an abandoned transfer may still write to its property: a fresh name
  // takes its place, so nothing it sends can pass for a later answer.
  const std::string name =
      "CAPSMITH_SELECTION_" + std::to_string(kPropertyCount + Retired_++ % kRetiredNames);
  std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(
      xcb_intern_atom_reply(
          Conn_, Sent(xcb_intern_atom(Conn_, 0, static_cast<std::uint16_t>(name.size()), name.data())),
          nullptr),
      std::free);
  if (reply) Properties_[slot] = reply->atom;
}

std::unique_ptr<xcb_generic_event_t, void (*)(void*)> X11Clipboard::WaitFor(Deadline deadline,
                                                                            const EventMatch& match,
                                                                            bool stopOnChange) {
  const std::uint64_t generation = Generation_;
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(Conn_)) {
      if (match(event)) return {event, std::free};
      Handle(event);  // a selection change meanwhile is noted, not lost
      std::free(event);
      if (stopOnChange && Generation_ != generation) return {nullptr, std::free};
    }
    if (xcb_connection_has_error(Conn_)) break;
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{xcb_get_file_descriptor(Conn_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
  return {nullptr, std::free};
}

}  // namespace capsmith
