#include "xdg_notifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "support/fake_tool.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::ScopedTempDir;
using ::testing::ElementsAre;

TEST(NotifyTextTest, ArgumentsAreGVariantLiteralsWhateverTheTextHolds) {
  struct Case {
    std::string text, literal;
  } cases[] = {
      {"Set 42", "\"Set 42\""},
      {"", "\"\""},
      {"say \"hi\" \\ 'x' %s $HOME", R"("say \"hi\" \\ 'x' %s $HOME")"},
      {"two\nlines\tand tab", R"("two\nlines\tand tab")"},
      {"bad \xff byte \x01", "\"bad \uFFFD byte \uFFFD\""},
      {"Über — ok", "\"Über — ok\""},
  };
  for (const Case& c : cases) EXPECT_EQ(variantString(c.text), c.literal) << c.text;
  EXPECT_EQ(bodyText("<b>a & b</b>"), "&lt;b&gt;a &amp; b&lt;/b&gt;");

  const std::vector<std::string> args = notifyArgs("Set 42 sent to A", "Open <it>");
  EXPECT_THAT(std::vector<std::string>(args.end() - 8, args.end()),
              ElementsAre("\"Dovrik Tessark Helper\"", "uint32 0", "\"dovrik-tessark-helper\"",
                          "\"Set 42 sent to A\"", "\"Open &lt;it&gt;\"", "@as []",
                          "{\"desktop-entry\": <\"dovrik-tessark-helper\">, "
                          "\"image-path\": <\"dovrik-tessark-helper\">}",
                          "int32 -1"));
  // No argument can be read as an option.
  for (std::size_t k = 6; k < args.size(); ++k) EXPECT_NE(args[k].front(), '-') << args[k];
}

// A fake gdbus alone on PATH.
struct FakeGdbus {
  explicit FakeGdbus(const std::string& last = "") { tool.answer("", 0, "", last); }
  std::vector<std::string> env(std::vector<std::string> more) const {
    more.push_back("PATH=" + dir.path());
    return more;
  }
  std::optional<std::string> bus() const { return tool.env("DBUS_SESSION_BUS_ADDRESS"); }
  ScopedTempDir dir;
  support::FakeTool tool{dir.path(), "gdbus"};
};

TEST(XdgNotifierTest, CallsOnlyWhenASessionBusIsThere) {
  {
    FakeGdbus gdbus;
    XdgNotifier({gdbus.env({"DISPLAY=:1", "XDG_RUNTIME_DIR=" + gdbus.dir.path()})})
        .notify("s", "b");
    // No address and no bus socket: starting a bus for a notification is not worth it.
    EXPECT_FALSE(gdbus.tool.ran());
  }
  {
    FakeGdbus gdbus;
    XdgNotifier(gdbus.env({"DBUS_SESSION_BUS_ADDRESS=unix:path=/x"})).notify("s", "b");
    EXPECT_EQ(gdbus.bus(), "unix:path=/x");
    EXPECT_EQ(gdbus.tool.args(), notifyArgs("s", "b"));
  }
  {
    // The bus socket in the runtime folder is what a systemd session offers.
    FakeGdbus gdbus;
    const std::string socketPath = gdbus.dir / "bus-socket-dir/bus";
    ASSERT_EQ(::mkdir((gdbus.dir / "bus-socket-dir").c_str(), 0700), 0);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::vector<std::string> env =
        gdbus.env({"XDG_RUNTIME_DIR=" + (gdbus.dir / "bus-socket-dir")});
    XdgNotifier(env).notify("s", "b");
    EXPECT_EQ(gdbus.bus(), "unix:path=" + socketPath);
    // The same socket in a runtime folder others may enter could be anyone's bus.
    gdbus.tool.forget();
    ASSERT_EQ(::chmod((gdbus.dir / "bus-socket-dir").c_str(), 01777), 0);
    XdgNotifier(env).notify("s", "b");
    EXPECT_FALSE(gdbus.tool.ran());
    EXPECT_EQ(sessionBus(env), std::nullopt);
    ::close(fd);
  }
}

TEST(XdgNotifierTest, AServiceThatNeverAnswersIsGivenUp) {
  // gdbus's own time-out aside, the call is ended from outside when it overstays.
  FakeGdbus gdbus("exec /bin/sleep 60\n");
  const auto limit = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  XdgNotifier(gdbus.env({"DBUS_SESSION_BUS_ADDRESS=unix:path=/x"}), limit).notify("s", "b");
  const auto taken = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(gdbus.tool.ran());
  EXPECT_GE(taken, limit);
  EXPECT_LT(taken, std::chrono::seconds(10));  // far from the 60 s the service would take
  // Without gdbus at all nothing happens either.
  XdgNotifier({"DBUS_SESSION_BUS_ADDRESS=unix:path=/x", "PATH=/nonexistent"}).notify("s", "b");
}

}  // namespace
}  // namespace dth
