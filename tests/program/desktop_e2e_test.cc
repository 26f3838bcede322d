// The Linux desktop end to end: the real zenity on a virtual display of the test's own,
// driven by keystrokes, and the desktop's own launcher (gio) after --register.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "base/environ.h"
#include "base/process.h"
#include "choose.h"
#include "config.h"
#include "deliver.h"
#include "player_messages.h"
#include "support/test_support.h"
#include "target.h"

namespace dth {
namespace {

using support::exists;
using support::Input;
using support::listNames;
using support::makeInstance;
using support::readFile;
using support::runHelper;
using support::RunOptions;
using support::RunResult;
using support::ScopedTempDir;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Every wait has this bound, so a dialog that never appears or never goes cannot hang CI.
constexpr std::chrono::seconds kWait{30};
const char* const kSystemPath = "/usr/local/bin:/usr/bin:/bin";
const std::string kPackage = support::zipPackage("zip bytes");

std::string program(const char* name) {
  auto p = findProgram(name, kSystemPath);
  return p ? *p : "";
}

bool waitFor(const std::function<bool()>& ready,
             std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
  const auto deadline = Clock::now() + kWait;
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// An X display of the test's own: Xvfb picks a free display number itself and reports it
// on a descriptor (-displayfd), so parallel runs cannot collide. Stopped on destruction.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& xvfb) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) {
      error = "pipe failed";
      return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 3);  // a dup2 clears close-on-exec
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {xvfb,          "-displayfd", "3",   "-screen", "0",
                                     "1024x768x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string pathVar = std::string("PATH=") + kSystemPath;
    char* envp[] = {pathVar.data(), nullptr};
    const int rc = ::posix_spawn(&pid_, xvfb.c_str(), &fa, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[1]);
    if (rc != 0) {
      pid_ = -1;
      ::close(p[0]);
      error = "cannot start Xvfb";
      return;
    }
    std::string number;
    const auto deadline = Clock::now() + kWait;
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd pfd{p[0], POLLIN, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
      char buf[32];
      ssize_t n = ::read(p[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(p[0]);
    if (number.find('\n') == std::string::npos) {
      error = "Xvfb reported no display number";
      stop();
      return;
    }
    name = ":" + number.substr(0, number.find('\n'));
  }
  ~VirtualDisplay() { stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Ends the server, and with it every window on it.
  void stop() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  // The whole screen as DTH_SCREENSHOTS/NAME.png, for the README (scripts/screenshots),
  // `settle` after a window was asked for; nothing without that variable or ImageMagick.
  void screenshot(const std::string& file,
                  std::chrono::milliseconds settle = std::chrono::milliseconds(0)) const {
    const char* folder = std::getenv("DTH_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0' || program("import").empty()) return;
    std::this_thread::sleep_for(settle);
    (void)runCommand({program("timeout"),
                      {"20", program("import"), "-display", name, "-window", "root",
                       std::string(folder) + "/" + file + ".png"},
                      Capture::Nothing,
                      std::nullopt,
                      std::vector<std::string>{std::string("PATH=") + kSystemPath}});
  }

  // xdotool on this display, bounded by timeout(1) since --sync waits would be unbounded.
  Outcome xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), {"10", program("xdotool")});
    return runCommand(
        {program("timeout"), args, Capture::Stdout, std::nullopt,
         std::vector<std::string>{"DISPLAY=" + name, std::string("PATH=") + kSystemPath}});
  }

  // The id of the visible window with this exact title, once it shows.
  std::optional<std::string> waitForWindow(const std::string& title) const {
    std::string id;
    waitFor([&] {
      Outcome o = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
      id = o.output.substr(0, o.output.find('\n'));
      return o.status && !id.empty();
    });
    if (id.empty()) return std::nullopt;
    return id;
  }

  // Focuses the window and types the keys into it.
  bool press(const std::string& window, const std::vector<std::string>& keys) const {
    // The window is mapped before GTK gives the list its focus.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!xdotool({"windowfocus", "--sync", window}).status) return false;
    std::vector<std::string> args = {"key", "--delay", "100"};
    args.insert(args.end(), keys.begin(), keys.end());
    return static_cast<bool>(xdotool(args).status);
  }

  std::string name;
  std::string error;

 private:
  pid_t pid_ = -1;
};

// The helper running on a thread while the test works the dialog. Joining waits a bounded
// time; after it `onTimeout` (stopping the display, which ends the dialog) is called.
class Background {
 public:
  Background(RunOptions opts, std::function<void()> onTimeout)
      : onTimeout_(std::move(onTimeout)), thread_([this, opts] {
          result_ = runHelper(opts);
          done_ = true;
        }) {}
  ~Background() { finish(); }

  const RunResult& finish() {
    if (thread_.joinable()) {
      if (!waitFor([this] { return done_.load(); }, std::chrono::milliseconds(20))) {
        ADD_FAILURE() << "the helper did not end in time";
        onTimeout_();
      }
      thread_.join();
    }
    return result_;
  }
  bool done() const { return done_; }

 private:
  std::function<void()> onTimeout_;
  std::atomic<bool> done_{false};
  RunResult result_;
  std::thread thread_;  // last: it uses the members above
};

class VirtualDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"Xvfb", "xdotool", "zenity", "timeout"}) {
      if (program(t).empty()) GTEST_SKIP() << t << " is not installed (scripts/deps installs it)";
    }
    display.emplace(program("Xvfb"));
    ASSERT_TRUE(display->error.empty()) << display->error;
  }

  // A delivery started without a console on the virtual display.
  RunOptions delivery(const std::string& target) const {
    RunOptions o;
    o.args = {target};
    o.home = home;
    o.input = Input::Pipe;
    // No accessibility bus is running here; GTK need not look for one. The runtime folder,
    // the user's alone as a session's is, is where the chooser keeps its adjusted dialog file.
    support::makeDirs(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    o.env = {{"DISPLAY", display->name}, {"NO_AT_BRIDGE", "1"}, {"XDG_RUNTIME_DIR", dir / "run"}};
    if (!language.empty()) {
      // The locale a player of that language has (C.UTF-8 stands for one that is
      // installed here), and a zenity that notes the words it is given before it shows them.
      o.env["LANG"] = "C.UTF-8";
      o.env["LANGUAGE"] = language;
      support::writeFile(dir / "bin/zenity",
                         "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + (dir / "zenity-args") +
                             "'\nexec " + program("zenity") + " \"$@\"\n",
                         0755);
      o.env["PATH"] = (dir / "bin") + ":" + kSystemPath;
    }
    return o;
  }

  // The window titles the test looks for, in the test's language.
  std::string chooserTitle() const {
    support::ScopedLanguage words(language);
    return chooserPrompt(comingName(parseArgument("lumatune://install/42").value())).title;
  }
  std::string problemTitle(const Error& e) const {
    support::ScopedLanguage words(language);
    return playerMessage(e, "lumatune://install/42").title + " \u2014 " + kTitle;
  }

  // In the pseudo-language, the words zenity was given hold no English beyond the names
  // in them: each window text went through the catalogue.
  void expectNoEnglish() const {
    if (language != "qps") return;
    const std::string args = readFile(dir / "zenity-args");
    EXPECT_THAT(args, HasSubstr("--title="));
    std::istringstream lines(args);
    for (std::string line; std::getline(lines, line);) {
      for (const char* option : {"--title=", "--text=", "--column=", "--extra-button="}) {
        if (!line.starts_with(option)) continue;
        EXPECT_THAT(support::englishWords(line.substr(line.find('=') + 1),
                                          {"Dovrik Tessark Helper", "lumatune://install/42"}),
                    ::testing::IsEmpty())
            << line;
      }
    }
  }

  // Types the keys into the window until the helper ends. Keys sent before GTK gave the
  // dialog its focus are lost on a loaded machine; typing them again does the same thing.
  void typeUntilDone(const Background& run, const std::string& window,
                     const std::vector<std::string>& keys) const {
    for (int attempt = 0; attempt < 3 && !run.done(); ++attempt) {
      display->press(window, keys);
      const auto until = Clock::now() + std::chrono::seconds(5);
      while (!run.done() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }

  // Three Prism instances in folders named alike, each named in its instance.cfg as the
  // launcher shows it; the first name is full of markup and begins with a dash.
  std::vector<std::string> threeInstances() const {
    std::vector<std::string> games;
    int k = 0;
    for (const char* n : {"-Alpha <b>bold &amp; | x", "Beta", "Gamma"}) {
      const std::string folder =
          home + "/.local/share/PrismLauncher/instances/1.20.1(" + std::to_string(k++) + ")";
      support::writeFile(folder + "/instance.cfg", std::string("[General]\nname=") + n + "\n");
      games.push_back(folder + "/.minecraft");
      makeInstance(games.back());
    }
    return games;
  }

  ScopedTempDir dir;
  std::string home = dir / "home";
  std::optional<VirtualDisplay> display;
  std::string language;  // LANGUAGE for the program; "" for none (English)
};

// The dialogs in English, and once in the pseudo-language, which shows any text that does
// not go through the catalogue.
class DialogTest : public VirtualDisplayTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    language = GetParam();
    VirtualDisplayTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Languages, DialogTest, ::testing::Values("", "qps"), [](const auto& info) {
  return std::string(*info.param ? info.param : "English");
});

// Keys typed into the chooser, and the instance that then receives the link: Return at
// once takes the preselected first row (whose name begins with a dash); the start of a
// name moves the selection there, so the window shows the launcher's names, not the
// folders'; the arrow keys still work.
TEST_P(DialogTest, TheInstancePickedByKeysReceivesTheLink) {
  struct Case {
    std::vector<std::string> keys;
    std::size_t want;
  };
  const Case cases[] = {
      {{"Return"}, 0},
      {{"b", "e", "Return"}, 1},
      {{"Home", "Down", "Down", "Return"}, 2},
  };
  for (const Case& c : cases) {
    const std::string keys = ::testing::PrintToString(c.keys);
    ScopedTempDir scratch;
    home = scratch / "home";
    const std::vector<std::string> games = threeInstances();
    Background run(delivery("lumatune://install/42"), [this] { display->stop(); });
    auto window = display->waitForWindow(chooserTitle());
    ASSERT_TRUE(window) << "the chooser did not show";
    if (&c == cases && language.empty()) display->screenshot("chooser");
    typeUntilDone(run, *window, c.keys);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.code, 0) << keys << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    for (std::size_t k = 0; k < games.size(); ++k) {
      EXPECT_EQ(exists(games[k] + "/music_battle_tracks/tessark_inbox/42.lumamap-request"),
                k == c.want)
          << keys << " " << games[k];
    }
    EXPECT_EQ(loadConfig(home + "/.config/dovrik/tessark-helper.json").chosen, games[c.want])
        << keys;
  }
  expectNoEnglish();
}

TEST_P(DialogTest, EscapeCancelsAndNothingIsWritten) {
  const std::vector<std::string> games = threeInstances();
  Background run(delivery("lumatune://install/42"), [this] { display->stop(); });
  auto window = display->waitForWindow(chooserTitle());
  ASSERT_TRUE(window) << "the chooser did not show";
  typeUntilDone(run, *window, {"Escape"});
  const RunResult& r = run.finish();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  for (const std::string& g : games) EXPECT_FALSE(exists(g + "/music_battle_tracks")) << g;
  EXPECT_FALSE(exists(home + "/.config/dovrik"));
  expectNoEnglish();
}

TEST_P(DialogTest, AFailureWithoutAConsoleShowsTheWarning) {
  // No instance: the delivery fails, and with no console the error is shown in a window.
  Background run(delivery("lumatune://install/42"), [this] { display->stop(); });
  auto window = display->waitForWindow(problemTitle(Error(kErrNoInstance)));
  ASSERT_TRUE(window) << "the warning did not show";
  // The program waits for the user to dismiss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(run.done());
  typeUntilDone(run, *window, {"Return"});
  const RunResult& r = run.finish();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Dovrik Tessark Helper: no Minecraft instance with the Lumatune mod was found.\n"
            "Install the mod and start the game once, or pass --instance <game folder>.\n");
  expectNoEnglish();
}

// A dialog in a script of its own, with the font the desktop tests install: the screenshot
// (scripts/screenshots) shows Japanese text, not boxes.
TEST_F(VirtualDisplayTest, TheWarningInJapanese) {
  const Outcome fonts = runCommand({program("fc-list"),
                                    {":lang=ja", "family"},
                                    Capture::Stdout,
                                    std::nullopt,
                                    std::vector<std::string>{}});
  ASSERT_TRUE(fonts.status && !fonts.output.empty())
      << "no font with Japanese glyphs (scripts/deps installs fonts-wqy-microhei)";
  language = "ja";
  const std::string title = problemTitle(Error(kErrNoInstance));
  EXPECT_EQ(title, "Lumatune が入っているゲームがありません \u2014 Dovrik Tessark Helper");
  Background run(delivery("lumatune://install/42"), [this] { display->stop(); });
  auto window = display->waitForWindow(title);
  ASSERT_TRUE(window) << "the warning did not show";
  display->screenshot("warning-ja", std::chrono::milliseconds(500));
  typeUntilDone(run, *window, {"Return"});
  const RunResult& r = run.finish();
  EXPECT_EQ(r.code, 1);
  // The terminal's words stay English, whatever the windows speak.
  EXPECT_EQ(r.err,
            "Dovrik Tessark Helper: no Minecraft instance with the Lumatune mod was found.\n"
            "Install the mod and start the game once, or pass --instance <game folder>.\n");
}

// ---- notifications on a session bus of the test's own ----

// A program left running in the background, its output in a file; ended on destruction.
class Daemon {
 public:
  Daemon(const std::vector<std::string>& args, const std::vector<std::string>& env,
         const std::string& outPath = "/dev/null") {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> a = args, e = env;
    std::vector<char*> argv, envp;
    for (auto& x : a) argv.push_back(x.data());
    for (auto& x : e) envp.push_back(x.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Daemon() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class NotificationTest : public VirtualDisplayTest {
 protected:
  void SetUp() override {
    VirtualDisplayTest::SetUp();
    if (IsSkipped()) return;
    for (const char* t : {"dbus-daemon", "dbus-monitor", "gdbus"}) {
      if (program(t).empty()) GTEST_SKIP() << t << " is not installed (scripts/deps installs it)";
    }
    if (::access(kNotificationDaemon, X_OK) != 0) {
      GTEST_SKIP() << "notification-daemon is not installed (scripts/deps installs it)";
    }
    address = "unix:path=" + (dir / "bus");
    env = {"PATH=" + std::string(kSystemPath), "DISPLAY=" + display->name, "NO_AT_BRIDGE=1",
           "HOME=" + home, "DBUS_SESSION_BUS_ADDRESS=" + address};
    bus.emplace(std::vector<std::string>{program("dbus-daemon"), "--session", "--nofork",
                                         "--address=" + address},
                env);
    ASSERT_TRUE(bus->started());
    ASSERT_TRUE(waitFor([&] {
      return static_cast<bool>(gdbus({"--method=org.freedesktop.DBus.GetId"}).status);
    })) << "the session bus did not start";
    monitor.emplace(std::vector<std::string>{program("dbus-monitor"), "--session",
                                             "interface='org.freedesktop.Notifications'"},
                    env, dir / "monitor.txt");
    ASSERT_TRUE(waitFor(
        [&] { return readFile(dir / "monitor.txt").find("NameAcquired") != std::string::npos; }));
    game = home + "/Games/Survival";
    makeInstance(game);
    // The icon where a package installs it, for the service to find by its theme name.
    support::makeDirs(home + "/.local/share");
    std::filesystem::create_directory_symlink(DTH_SOURCE_DIR "/dist/icons",
                                              home + "/.local/share/icons");
  }

  Outcome gdbus(std::vector<std::string> method) const {
    std::vector<std::string> args = {"10",
                                     program("gdbus"),
                                     "call",
                                     "--session",
                                     "--dest=org.freedesktop.DBus",
                                     "--object-path=/org/freedesktop/DBus"};
    args.insert(args.end(), method.begin(), method.end());
    return runCommand({program("timeout"), args, Capture::Stdout, std::nullopt, env});
  }
  bool serviceAnswers() const {
    Outcome o =
        gdbus({"--method=org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"});
    return o.status && o.output.find("true") != std::string::npos;
  }
  // What a click on a link runs, with the session's variables.
  RunResult click(const std::string& target) const {
    RunOptions o = delivery(target);
    o.args = {"--instance", game, "--from-desktop", target};
    o.input = Input::Null;
    o.env["DBUS_SESSION_BUS_ADDRESS"] = address;
    return runHelper(o);
  }

  static constexpr const char* kNotificationDaemon =
      "/usr/lib/notification-daemon/notification-daemon";
  std::string address, game;
  std::vector<std::string> env;
  std::optional<Daemon> bus, monitor;
};

TEST_F(NotificationTest, ADeliveryFromTheDesktopIsAnnouncedWhenAServiceAnswers) {
  // No service owns the name yet: the delivery goes on as if nothing was asked.
  ASSERT_FALSE(serviceAnswers());
  RunResult r = click("lumatune://install/41");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(exists(game + "/music_battle_tracks/tessark_inbox/41.lumamap-request"));

  Daemon service({kNotificationDaemon}, env);
  ASSERT_TRUE(waitFor([&] { return serviceAnswers(); })) << "notification-daemon did not start";
  const std::string package = dir / "Downloads/Song \"x\" \\ <b>.lumamap";
  support::writeFile(package, kPackage);
  r = click(package);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // The notification names the package without its extension, and the game by its name
  // alone: a folder given with --instance has no launcher to name.
  EXPECT_TRUE(waitFor([&] {
    return readFile(dir / "monitor.txt").find("<b> added to Survival\"") != std::string::npos;
  })) << readFile(dir / "monitor.txt");
  display->screenshot("notification", std::chrono::seconds(2));
  const std::string log = readFile(dir / "monitor.txt");
  // The icon by its theme name, as app_icon and as the image-path hint.
  EXPECT_THAT(log, HasSubstr("member=Notify\n   string \"Dovrik Tessark Helper\"\n   uint32 0\n"
                             "   string \"dovrik-tessark-helper\"\n"));
  EXPECT_THAT(log, HasSubstr("string \"Beatmap 41 added to Survival\"\n   string \"Open "
                             "Lumatune in Minecraft (Alt+B) \u2014 the map appears within a few "
                             "seconds.\nTo send beatmaps to another game, open \u201CLumatune "
                             "beatmaps: choose the game\u201D in your apps menu.\"\n"));
  EXPECT_THAT(log, HasSubstr("string \"image-path\"\n         variant             string "
                             "\"dovrik-tessark-helper\""));
  EXPECT_THAT(log, HasSubstr("string \"desktop-entry\"\n         variant             string "
                             "\"dovrik-tessark-helper\""));

  // In the pseudo-language its summary and body hold no English word beyond the game's name.
  language = "qps";
  r = click("lumatune://install/44");
  EXPECT_EQ(r.code, 0) << r.err;
  std::string texts;
  EXPECT_TRUE(waitFor([&] {
    const std::string all = readFile(dir / "monitor.txt");
    const std::size_t from =
        all.find("string \"dovrik-tessark-helper\"\n", all.rfind("member=Notify"));
    texts = from == std::string::npos ? "" : all.substr(from, all.find("   array [", from) - from);
    return texts.find("\u27E6") != std::string::npos;
  })) << readFile(dir / "monitor.txt");
  EXPECT_THAT(
      support::englishWords(texts, {"string \"dovrik-tessark-helper\"", "string", "Survival"}),
      ::testing::IsEmpty())
      << texts;
}

// ---- through the desktop's own launcher ----

class DesktopLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"gio", "update-mime-database", "update-desktop-database"}) {
      if (program(t).empty()) GTEST_SKIP() << t << " is not installed (scripts/deps installs it)";
    }
    makeInstance(game);
    // Blanks, quotes and a dollar sign in the path test the entry's quoting.
    support::makeDirs(dir / "my \"apps\" $HOME");
    support::makeSymlink(support::helperBinary(), exe);
  }

  RunResult helper(const std::string& arg) const {
    return runHelper({.args = {arg}, .home = home, .input = Input::Pipe, .binary = exe});
  }
  // Desktop launchers start programs with the null device as standard input; gio does.
  RunResult open(const std::string& what) const {
    return runHelper(
        {.args = {"open", what}, .home = home, .input = Input::Null, .binary = program("gio")});
  }

  ScopedTempDir dir;
  std::string home = dir / "home";
  std::string game = home + "/.minecraft";
  std::string inbox = game + "/music_battle_tracks/tessark_inbox";
  std::string exe = dir / "my \"apps\" $HOME/dovrik-tessark-helper";
};

TEST_F(DesktopLauncherTest, LinksAndPackagesOpenTheHelperUntilUnregistered) {
  RunResult r = helper("--register");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Registered .lumamap files and lumatune:// links for this user.\n");

  r = helper("--status");
  EXPECT_THAT(
      r.out,
      HasSubstr("  desktop entry: " + home +
                "/.local/share/applications/dovrik-tessark-helper.desktop (runs this binary)\n"
                "  registered program: " +
                exe +
                " (present and executable)\n"
                "  lumatune:// links: open this helper\n"
                "  .lumamap files: open this helper\n"));

  // Started by the desktop the helper has no console: it is silent on success. (With the
  // launcher's null device as its input it would have printed where the file went.)
  r = open("lumatune://install/42");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(waitFor([&] { return exists(inbox + "/42.lumamap-request"); }));

  support::writeFile(dir / "Downloads/Some Map.lumamap", kPackage);
  r = open(dir / "Downloads/Some Map.lumamap");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(waitFor([&] { return exists(inbox + "/Some Map.lumamap"); }));
  EXPECT_EQ(readFile(inbox + "/Some Map.lumamap"), kPackage);

  // A failing delivery: nothing on standard output, the error on the error stream (and in
  // the alert, which has no display here).
  r = open("lumatune://install/042");
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Dovrik Tessark Helper: "));

  r = helper("--unregister");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Removed the .lumamap and lumatune:// registrations.\n");
  EXPECT_FALSE(exists(home + "/.config/mimeapps.list"));

  r = open("lumatune://install/43");
  EXPECT_NE(r.code, 0);
  r = open(dir / "Downloads/Some Map.lumamap");
  // gio has ended, and so has anything it started: the helper wrote nothing more.
  EXPECT_EQ(listNames(inbox), (std::vector<std::string>{"42.lumamap-request", "Some Map.lumamap"}));
}

// The openers that browsers and file managers call: xdg-open outside any desktop it knows
// (it splits the Exec line on blanks and runs the first word itself), xdg-open in GNOME
// (which hands over to gio), gio open, and gio launch with the entry itself.
TEST_F(DesktopLauncherTest, EveryOpenerRunsTheEntryAndTheRunKnowsTheDesktopStartedIt) {
  if (program("xdg-open").empty()) GTEST_SKIP() << "xdg-open is not installed (scripts/deps)";
  const std::string plain = dir / "bin/dovrik-tessark-helper";
  support::makeDirs(dir / "bin");
  support::makeSymlink(support::helperBinary(), plain);
  const std::string entry = home + "/.local/share/applications/dovrik-tessark-helper.desktop";
  struct Opener {
    const char* name;
    std::vector<std::string> args;  // the link follows
    std::map<std::string, std::string> env;
    bool quotedPathToo;  // generic xdg-open cannot read a quoted path
  };
  // xdg-open looks for a display before it looks up a scheme handler; none is opened.
  const std::vector<Opener> openers = {
      {"generic xdg-open", {program("xdg-open")}, {{"DISPLAY", ":dth-none"}}, false},
      {"GNOME xdg-open",
       {program("xdg-open")},
       {{"DISPLAY", ":dth-none"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
       true},
      {"gio open", {program("gio"), "open"}, {}, true},
      {"gio launch", {program("gio"), "launch", entry}, {}, true},
  };
  int id = 100;
  for (const std::string& binary : {plain, exe}) {
    RunResult r =
        runHelper({.args = {"--register"}, .home = home, .input = Input::Pipe, .binary = binary});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const Opener& o : openers) {
      if (binary == exe && !o.quotedPathToo) continue;
      const std::string link = "lumatune://install/" + std::to_string(++id);
      std::vector<std::string> args(o.args.begin() + 1, o.args.end());
      args.push_back(link);
      // A terminal as input: only --from-desktop keeps the run from printing to it.
      r = runHelper(
          {.args = args, .home = home, .input = Input::Pty, .env = o.env, .binary = o.args[0]});
      EXPECT_EQ(r.code, 0) << o.name << " " << binary << ": " << r.err;
      EXPECT_TRUE(waitFor([&] {
        return exists(inbox + "/" + std::to_string(id) + ".lumamap-request");
      })) << o.name
          << " did not deliver " << link << " through " << binary << ": " << r.out << r.err;
      EXPECT_EQ(r.out, "") << o.name;
    }
  }
}

// What the README's "Install and register" says: install under a prefix, register from there.
TEST(InstallTest, TheProgramLandsInPrefixBinAndRegistersFromThere) {
  const std::string cmake = program("cmake");
  if (cmake.empty()) GTEST_SKIP() << "cmake is not installed";
  // It installs the build folder; a download's program has none (the release check installs
  // the downloads themselves).
  if (const char* other = std::getenv("DTH_PROGRAM"); other != nullptr && *other != '\0') {
    GTEST_SKIP() << "DTH_PROGRAM names a program outside a build folder";
  }
  ScopedTempDir prefix;
  const std::string buildDir =
      support::helperBinary().substr(0, support::helperBinary().rfind('/'));
  Outcome o = runCommand(
      {cmake, {"--install", buildDir, "--prefix", prefix.path()}, Capture::Combined, {}, {}});
  ASSERT_TRUE(o.status) << o.output;
  const std::string installed = prefix / "bin/dovrik-tessark-helper";
  RunResult r = runHelper(
      {.args = {"--register"}, .home = prefix / "home", .input = Input::Pipe, .binary = installed});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(readFile(prefix / "home/.local/share/applications/dovrik-tessark-helper.desktop"),
              HasSubstr("\nExec=" + installed + " --from-desktop %u\n"));
}

}  // namespace
}  // namespace dth
