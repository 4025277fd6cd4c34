// Finds a control of the program's windows by its table name, as an assistive technology
// would: through the accessibility bus (AT-SPI), where each widget's description is its
// table name and each window's the name of its form.
//
//   capsmith_find_control [--wait SECONDS] FORM CONTROL
//
// prints "LEFT TOP WIDTH HEIGHT" of the control in pixels relative to its form's window
// (the top-level window the X server knows), and ends 0; 1 when no shown form has such a
// control within the wait (10 s), 2 when the bus cannot be reached. The bus is the one
// org.a11y.Bus names on the session bus of DBUS_SESSION_BUS_ADDRESS.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr int kCallTimeoutMs = 3000;
constexpr unsigned kStateShowing = 25;  // ATSPI_STATE_SHOWING

struct Node {
  QString Bus;
  QString Path;
};

struct Rect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

class Tree {
 public:
  explicit Tree(QDBusConnection bus) : Bus_(std::move(bus)) {}

  std::vector<Node> Children(const Node& node) {
    std::vector<Node> children;
    const QDBusMessage reply = Call(node, kAccessible, "GetChildren", {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return children;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      QString bus;
      QDBusObjectPath path;
      list.beginStructure();
      list >> bus >> path;
      list.endStructure();
      children.push_back({bus, path.path()});
    }
    list.endArray();
    return children;
  }

  QString Description(const Node& node) {
    const QDBusMessage reply = Call(node, "org.freedesktop.DBus.Properties", "Get",
                                    {QString::fromLatin1(kAccessible), QStringLiteral("Description")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
  }

  bool Showing(const Node& node) {
    const QDBusMessage reply = Call(node, kAccessible, "GetState", {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QDBusArgument words = reply.arguments().first().value<QDBusArgument>();
    std::vector<unsigned> states;
    words.beginArray();
    while (!words.atEnd()) {
      unsigned word = 0;
      words >> word;
      states.push_back(word);
    }
    words.endArray();
    return kStateShowing / 32 < states.size() && (states[kStateShowing / 32] >> (kStateShowing % 32)) & 1u;
  }

  // In screen pixels.
  std::optional<Rect> Extents(const Node& node) {
    const QDBusMessage reply = Call(node, "org.a11y.atspi.Component", "GetExtents", {0u});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
    Rect r;
    box.beginStructure();
    box >> r.Left >> r.Top >> r.Width >> r.Height;
    box.endStructure();
    return r;
  }

  // The first node below node (itself included) described as name.
  std::optional<Node> Find(const Node& node, const QString& name, int depth = 0) {
    if (Description(node) == name) return node;
    if (depth > 12) return std::nullopt;
    for (const Node& child : Children(node))
      if (std::optional<Node> found = Find(child, name, depth + 1)) return found;
    return std::nullopt;
  }

 private:
  QDBusMessage Call(const Node& node, const char* interface, const char* method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(node.Bus, node.Path, QString::fromLatin1(interface),
                                                       QString::fromLatin1(method));
    call.setArguments(args);
    return Bus_.call(call, QDBus::Block, kCallTimeoutMs);
  }

  QDBusConnection Bus_;
};

// The control's place in its shown form's window, if it is there now.
std::optional<Rect> Look(Tree& tree, const QString& form, const QString& control) {
  const Node root{QStringLiteral("org.a11y.atspi.Registry"),
                  QStringLiteral("/org/a11y/atspi/accessible/root")};
  for (const Node& application : tree.Children(root)) {
    for (const Node& window : tree.Children(application)) {
      if (tree.Description(window) != form || !tree.Showing(window)) continue;
      const std::optional<Node> found = tree.Find(window, control);
      if (!found) continue;
      const std::optional<Rect> outer = tree.Extents(window);
      const std::optional<Rect> inner = tree.Extents(*found);
      if (!outer || !inner) continue;
      return Rect{inner->Left - outer->Left, inner->Top - outer->Top, inner->Width, inner->Height};
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  double wait = 10;
  int at = 1;
  if (argc >= 3 && std::strcmp(argv[1], "--wait") == 0) {
    wait = std::atof(argv[2]);
    at = 3;
  }
  if (argc - at != 2) {
    std::fprintf(stderr, "usage: capsmith_find_control [--wait SECONDS] FORM CONTROL\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  const QString form = QString::fromLocal8Bit(argv[at]);
  const QString control = QString::fromLocal8Bit(argv[at + 1]);

  QElapsedTimer clock;
  clock.start();
  std::optional<Tree> tree;
  for (;;) {
    if (!tree) {
      const QDBusMessage reply = QDBusConnection::sessionBus().call(
          QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                         QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
          QDBus::Block, kCallTimeoutMs);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        QDBusConnection bus = QDBusConnection::connectToBus(reply.arguments().first().toString(),
                                                            QStringLiteral("capsmith-a11y"));
        if (bus.isConnected()) tree.emplace(bus);
      }
    }
    if (tree) {
      if (const std::optional<Rect> r = Look(*tree, form, control)) {
        std::printf("%d %d %d %d\n", r->Left, r->Top, r->Width, r->Height);
        return 0;
      }
    }
    if (clock.elapsed() > wait * 1000) break;
    ::usleep(100000);
  }
  if (!tree) {
    std::fprintf(stderr, "capsmith_find_control: no accessibility bus on the session bus\n");
    return 2;
  }
  std::fprintf(stderr, "capsmith_find_control: no shown %s with a control %s\n", argv[at], argv[at + 1]);
  return 1;
}
