// Counts the X requests a program sends, by standing between it and the X server: it
// takes a free display number of its own, forwards every connection made to it to the
// real display's socket, and reads the request headers that pass (each gives its own
// length, so no request needs to be understood). File descriptors passed over the
// socket (MIT-SHM segments) are passed on too, or Qt would wait for them for ever.
// Every client of the display counts: a Qt program's own connection and any second one
// it opens, or all of Wine's.
//   x_request_counter TARGET_DISPLAY COUNT_FILE
// prints the display number it listens on, then keeps COUNT_FILE up to date with
// "requests R" and "connections C" lines until SIGTERM or SIGINT.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxFds = 16;  // per message; X sends one or two

volatile sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

std::string SocketPath(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }
std::string LockPath(int display) { return "/tmp/.X" + std::to_string(display) + "-lock"; }

// Follows the client's byte stream: the connection setup, then one request after another.
class RequestParser {
 public:
  void Feed(const char* data, std::size_t size) {
    while (size > 0) {
      if (Skip_ > 0) {
        const std::size_t take = Skip_ < size ? static_cast<std::size_t>(Skip_) : size;
        Skip_ -= take, data += take, size -= take;
        continue;
      }
      const std::size_t need = !SetupDone_ ? 12 : (Head_.size() >= 4 && U16(2) == 0) ? 8 : 4;
      if (Head_.size() < need) {
        const std::size_t take = std::min(need - Head_.size(), size);
        Head_.append(data, take), data += take, size -= take;
        if (Head_.size() < need) continue;
      }
      if (!SetupDone_) {
        BigEndian_ = Head_[0] == 'B';
        Skip_ = Pad(U16(6)) + Pad(U16(8));  // authorisation name and data
        SetupDone_ = true;
        Head_.clear();
        continue;
      }
      std::uint64_t words = U16(2);
      if (words == 0) {  // BIG-REQUESTS: the length follows in 32 bits
        if (Head_.size() < 8) continue;
        words = U32(4);
      }
      ++Count_;
      const std::uint64_t total = words * 4;
      Skip_ = total > Head_.size() ? total - Head_.size() : 0;
      Head_.clear();
    }
  }
  std::uint64_t Count() const { return Count_; }

 private:
  static std::uint64_t Pad(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }
  std::uint32_t Byte(std::size_t i) const { return static_cast<unsigned char>(Head_[i]); }
  std::uint32_t U16(std::size_t at) const {
    return BigEndian_ ? (Byte(at) << 8 | Byte(at + 1)) : (Byte(at + 1) << 8 | Byte(at));
  }
  std::uint32_t U32(std::size_t at) const {
    return BigEndian_ ? (U16(at) << 16 | U16(at + 2)) : (U16(at + 2) << 16 | U16(at));
  }

  bool SetupDone_ = false;
  bool BigEndian_ = false;
  std::string Head_;
  std::uint64_t Skip_ = 0;
  std::uint64_t Count_ = 0;
};

// Bytes read from one side and not yet written to the other, with the file descriptors
// that came with them (Qt's MIT-SHM segments travel so): they are passed on with the
// chunk's first byte, so they arrive no later than the request or reply that needs them.
struct Chunk {
  std::string Data;
  std::vector<int> Fds;
};
using Pending = std::deque<Chunk>;

struct Connection {
  int Client = -1, Server = -1;
  Pending ToServer, ToClient;
  bool ClientEof = false, ServerEof = false;
  RequestParser Requests;
};

void CloseAll(Pending& pending) {
  for (Chunk& chunk : pending)
    for (int fd : chunk.Fds) ::close(fd);
  pending.clear();
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int ConnectTo(int display) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath(display).c_str());
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  SetNonBlocking(fd);
  return fd;
}

// Reserves a display number the way X servers do, with a lock file holding our PID, so
// that no server started meanwhile takes it; then listens on its socket.
int Listen(int& display) {
  ::mkdir("/tmp/.X11-unix", 01777);
  for (display = 100; display < 1000; ++display) {
    const int lock = ::open(LockPath(display).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (lock < 0) continue;
    char pid[16];
    const int n = std::snprintf(pid, sizeof pid, "%10ld\n", static_cast<long>(::getpid()));
    const bool written = ::write(lock, pid, static_cast<std::size_t>(n)) == n;
    ::close(lock);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath(display).c_str());
    ::unlink(address.sun_path);  // a stale socket: its lock was gone
    if (written && fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd, 16) == 0) {
      SetNonBlocking(fd);
      return fd;
    }
    if (fd >= 0) ::close(fd);
    ::unlink(LockPath(display).c_str());
  }
  return -1;
}

// Moves what is pending to fd; false when the peer is gone.
bool Flush(int fd, Pending& pending) {
  while (!pending.empty()) {
    Chunk& chunk = pending.front();
    msghdr message{};
    iovec part{chunk.Data.data(), chunk.Data.size()};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
    if (!chunk.Fds.empty()) {
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(sizeof(int) * chunk.Fds.size());
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int) * chunk.Fds.size());
      std::memcpy(CMSG_DATA(header), chunk.Fds.data(), sizeof(int) * chunk.Fds.size());
    }
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    for (int passed : chunk.Fds) ::close(passed);  // the peer has its own copies now
    chunk.Fds.clear();
    chunk.Data.erase(0, static_cast<std::size_t>(n));
    if (chunk.Data.empty()) pending.pop_front();
  }
  return true;
}

// Reads what fd has, with any file descriptors sent along; false at its end or on an error.
bool Pull(int fd, Pending& into, RequestParser* requests) {
  char buffer[65536];
  iovec part{buffer, sizeof buffer};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  Chunk chunk;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const std::size_t at = chunk.Fds.size();
    chunk.Fds.resize(at + count);
    std::memcpy(chunk.Fds.data() + at, CMSG_DATA(header), count * sizeof(int));
  }
  if (n == 0) {
    for (int passed : chunk.Fds) ::close(passed);
    return false;
  }
  if (requests) requests->Feed(buffer, static_cast<std::size_t>(n));
  chunk.Data.assign(buffer, static_cast<std::size_t>(n));
  into.push_back(std::move(chunk));
  return true;
}

void WriteCounts(const std::string& path, std::uint64_t requests, std::uint64_t connections) {
  const std::string temp = path + ".tmp";
  if (FILE* f = std::fopen(temp.c_str(), "w")) {
    std::fprintf(f, "requests %llu\nconnections %llu\n", static_cast<unsigned long long>(requests),
                 static_cast<unsigned long long>(connections));
    if (std::fclose(f) == 0) std::rename(temp.c_str(), path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x_request_counter TARGET_DISPLAY COUNT_FILE\n");
    return 2;
  }
  const int target = std::atoi(argv[1][0] == ':' ? argv[1] + 1 : argv[1]);
  const std::string countFile = argv[2];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  int display = 0;
  const int listener = Listen(display);
  if (listener < 0) {
    std::fprintf(stderr, "x_request_counter: no free display number\n");
    return 1;
  }
  WriteCounts(countFile, 0, 0);
  std::printf("%d\n", display);
  std::fflush(stdout);

  std::list<Connection> connections;
  std::uint64_t closedRequests = 0, accepted = 0, written = ~std::uint64_t{0};
  auto lastWrite = std::chrono::steady_clock::now();
  while (!Stop) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (Connection& c : connections) {
      fds.push_back({c.Client,
                     static_cast<short>((c.ToServer.empty() && !c.ClientEof ? POLLIN : 0) |
                                        (c.ToClient.empty() ? 0 : POLLOUT)),
                     0});
      fds.push_back({c.Server,
                     static_cast<short>((c.ToClient.empty() && !c.ServerEof ? POLLIN : 0) |
                                        (c.ToServer.empty() ? 0 : POLLOUT)),
                     0});
    }
    if (::poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) break;

    std::size_t i = 1;
    for (auto it = connections.begin(); it != connections.end(); i += 2) {
      Connection& c = *it;
      const short fromClient = fds[i].revents, fromServer = fds[i + 1].revents;
      bool alive = true;
      if (fromClient & (POLLIN | POLLHUP | POLLERR)) c.ClientEof |= !Pull(c.Client, c.ToServer, &c.Requests);
      if (fromServer & (POLLIN | POLLHUP | POLLERR)) c.ServerEof |= !Pull(c.Server, c.ToClient, nullptr);
      alive &= Flush(c.Server, c.ToServer) && Flush(c.Client, c.ToClient);
      // Done once a side has ended and what it sent has been passed on.
      if ((c.ClientEof && c.ToServer.empty()) || (c.ServerEof && c.ToClient.empty())) alive = false;
      if (alive) {
        ++it;
        continue;
      }
      closedRequests += c.Requests.Count();
      CloseAll(c.ToServer);
      CloseAll(c.ToClient);
      ::close(c.Client);
      ::close(c.Server);
      it = connections.erase(it);
    }

    if (fds[0].revents & POLLIN) {
      for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) break;
        const int server = ConnectTo(target);
        if (server < 0) {
          ::close(client);
          continue;
        }
        connections.push_back(Connection{});
        connections.back().Client = client;
        connections.back().Server = server;
        ++accepted;
      }
    }

    std::uint64_t total = closedRequests;
    for (const Connection& c : connections) total += c.Requests.Count();
    const auto now = std::chrono::steady_clock::now();
    if (total != written && now - lastWrite >= std::chrono::milliseconds(20)) {
      WriteCounts(countFile, total, accepted);
      written = total;
      lastWrite = now;
    }
  }

  std::uint64_t total = closedRequests;
  for (const Connection& c : connections) total += c.Requests.Count();
  WriteCounts(countFile, total, accepted);
  ::close(listener);
  ::unlink(SocketPath(display).c_str());
  ::unlink(LockPath(display).c_str());
  return 0;
}
