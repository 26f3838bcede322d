// Times the helper against the floor (bench/floor.c) job by job and prints ratios.
//
//   driver --helper PATH --floor PATH --peakrss PATH --scratch DIR [--pairs N] [--warmup N]
//   driver --fixtures DIR      only makes the fixtures in DIR and keeps them (for profiling)
//
// Shared machines are noisy, so absolute times say little from one run to the next. Every
// figure is therefore the median, over N rounds after a warm-up, of the ratio between runs
// made side by side in the same round, in alternating order. A sample is the sum of a
// fixed number of single runs, each timed from spawn to reaping; whatever a run needs
// beforehand (an emptied inbox) happens outside the clock. Peak memory is measured in runs
// of its own, started through peakrss (bench/peakrss.c).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPackageSize = 177274880;  // the largest package the helper accepts

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "driver: %s\n", what.c_str());
  std::exit(1);
}

[[noreturn]] void dieErrno(const std::string& what) { die(what + ": " + std::strerror(errno)); }

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Outcome {
  double seconds = 0;
  int status = 0;
};

// Runs argv with exactly `env`, standard input from /dev/null, the output to `out`.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& out = "/dev/null", const std::string& err = "/dev/null") {
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome o;
  const double t0 = now();
  pid_t pid;
  int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
  if (rc != 0) {
    errno = rc;
    dieErrno("spawn " + argv[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) dieErrno("waitpid");
  }
  o.seconds = now() - t0;
  posix_spawn_file_actions_destroy(&fa);
  o.status = status;
  return o;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void touch(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) dieErrno("create " + path);
  ::close(fd);
}

void makeDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) die("mkdir " + path + ": " + ec.message());
}

void emptyFolder(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

// A small, fixed generator: the fixtures are the same on every machine.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

// A mods folder of about 80 files; `jar` adds the mod's jar, as a link when `jarLink`.
void fillMods(const std::string& mods, Rng& rng, bool jar, bool jarLink) {
  makeDirs(mods);
  const unsigned count = 74 + rng.below(13);
  const unsigned jarAt = jar ? rng.below(count) : count;
  char name[128];
  for (unsigned k = 0; k < count; ++k) {
    if (k == jarAt) {
      std::snprintf(name, sizeof name, "luma_tune-1.4.%u.jar", rng.below(10));
      if (jarLink) {
        if (::symlink("../../../shared/luma_tune.jar", (mods + "/" + name).c_str()) != 0)
          dieErrno("symlink");
      } else {
        touch(mods + "/" + name);
      }
      continue;
    }
    std::snprintf(name, sizeof name, "%s-%u.%u.%u+mc1.20.1.jar",
                  (k % 3 == 0 ? "fabric-api-module" : k % 3 == 1 ? "library" : "mod"), k,
                  rng.below(20), rng.below(100));
    touch(mods + "/" + name);
  }
  // Near misses: a disabled jar, a folder named like the jar.
  if (!jar && rng.below(4) == 0) touch(mods + "/luma_tune-1.3.0.jar.disabled");
  if (!jar && rng.below(8) == 0) makeDirs(mods + "/luma_tune-0.9.jar");
}

struct Root {
  const char* path;     // below the home folder
  bool gameInside;      // instances keep their game folder in .minecraft or minecraft
};

// The XDG search roots with XDG_DATA_HOME unset, and ATLauncher's lower-case folder.
const Root kRoots[] = {
    {".local/share/com.modrinth.theseus/profiles", false},
    {".local/share/ModrinthApp/profiles", false},
    {".local/share/PrismLauncher/instances", true},
    {".local/share/multimc/instances", true},
    {".local/share/ATLauncher/instances", false},
    {".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances", true},
    {".var/app/com.modrinth.ModrinthApp/data/ModrinthApp/profiles", false},
    {"Documents/curseforge/minecraft/Instances", false},
    {".multimc/instances", true},
    {".local/share/atlauncher/instances", false},
};

// A home with `n` instance folders spread over the roots, ~/.minecraft among them: 60 %
// hold the mod's jar (one in ten of those as a link), one in twenty has no mods folder,
// and the roots hold links to instances and plain files, which the scan passes over.
void makeScanHome(const std::string& home, unsigned n) {
  Rng rng{0x9E3779B97F4A7C15ULL ^ n};
  makeDirs(home + "/shared");
  touch(home + "/shared/luma_tune.jar");
  fillMods(home + "/.minecraft/mods", rng, true, false);
  const unsigned roots = sizeof kRoots / sizeof kRoots[0];
  char name[64];
  for (unsigned i = 1; i < n; ++i) {
    const Root& root = kRoots[i % roots];
    const std::string dir = home + "/" + root.path;
    std::snprintf(name, sizeof name, "Pack %04u", i);
    const std::string inst = dir + "/" + name;
    makeDirs(inst);
    if (i % 20 == 7) {
      makeDirs(inst + "/config");
      touch(inst + "/options.txt");
      continue;
    }
    std::string game = inst;
    if (root.gameInside) {
      game += i % 4 == 0 ? "/minecraft" : "/.minecraft";
      touch(inst + "/instance.cfg");
    }
    const bool jar = rng.below(100) < 60;
    fillMods(game + "/mods", rng, jar, jar && rng.below(10) == 0);
    if (i % 50 == 3) {
      std::snprintf(name, sizeof name, "link %04u", i);
      if (::symlink(inst.c_str(), (dir + "/" + name).c_str()) != 0) dieErrno("symlink");
    }
  }
  for (const Root& r : kRoots) touch(home + "/" + r.path + "/instgroups.json");
}

// An official-launcher profiles file as players have it: every profile carries its icon as
// base64 text (an installer's is about 10,000 characters, a custom picture far more). Twelve
// custom icons of 235,000 characters and one more profile whose gameDir, at the very end,
// names `gameDir`: about 3.1 MB.
void writeProfiles(const std::string& path, const std::string& gameDir) {
  const std::string icon = "data:image/png;base64," + std::string(235000, 'Q');
  std::string text = "{\"profiles\": {";
  for (int i = 0; i < 12; ++i) {
    text += "\"p" + std::to_string(i) + "\": {\"name\": \"x\", \"icon\": \"" + icon + "\"}, ";
  }
  text += "\"last\": {\"icon\": \"" + icon + "\", \"gameDir\": \"" + gameDir + "\"}}}";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) dieErrno("create " + path);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    dieErrno("write " + path);
  ::close(fd);
}

void makePackage(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) dieErrno("create " + path);
  std::vector<std::uint64_t> buf(1 << 17);  // 1 MiB
  Rng rng{42};
  std::int64_t left = kPackageSize;
  bool first = true;
  while (left > 0) {
    for (auto& w : buf) w = rng.next();
    if (first) std::memcpy(buf.data(), "PK\3\4", 4);
    first = false;
    std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, 8 * buf.size()));
    left -= static_cast<std::int64_t>(chunk);
    // A package must also end like a zip archive: an end-of-central-directory record.
    if (left == 0) {
      char* end = reinterpret_cast<char*>(buf.data()) + chunk - 22;
      std::memcpy(end, "PK\5\6", 4);
      std::memset(end + 4, 0, 18);
    }
    if (::write(fd, buf.data(), chunk) != static_cast<ssize_t>(chunk)) dieErrno("write " + path);
  }
  if (::fsync(fd) != 0) dieErrno("fsync " + path);
  ::close(fd);
}

// One kind of run: its command, environment, preparation and how many runs make a sample.
struct Job {
  Job(std::string n, std::vector<std::string> a, std::vector<std::string> e, int r,
      std::function<void()> p)
      : name(std::move(n)), argv(std::move(a)), env(std::move(e)), runs(r), prepare(std::move(p)) {}

  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  int runs;
  std::function<void()> prepare;
  std::vector<double> perRun;  // seconds per run, one value per recorded round
};

void sample(Job& job, bool record) {
  double total = 0;
  for (int k = 0; k < job.runs; ++k) {
    if (job.prepare) job.prepare();
    Outcome o = run(job.argv, job.env);
    if (!WIFEXITED(o.status) || WEXITSTATUS(o.status) != 0) die(job.name + ": the run failed");
    total += o.seconds;
  }
  if (record) job.perRun.push_back(total / job.runs);
}

// The largest peak resident memory of `runs` runs of the job, in KiB.
long peakKiB(const Job& job, const std::string& peakrss, const std::string& scratch, int runs) {
  const std::string file = scratch + "/peak.txt";
  std::vector<std::string> argv = {peakrss, file};
  argv.insert(argv.end(), job.argv.begin(), job.argv.end());
  long peak = 0;
  for (int k = 0; k < runs; ++k) {
    if (job.prepare) job.prepare();
    Outcome o = run(argv, job.env);
    if (!WIFEXITED(o.status) || WEXITSTATUS(o.status) != 0) die(job.name + ": the run failed");
    peak = std::max(peak, std::strtol(readText(file).c_str(), nullptr, 10));
  }
  return peak;
}

// Rounds of every job, forwards and backwards by turns, so that neither side always
// runs first; the first `warmup` rounds are not recorded.
void rounds(std::vector<Job*> jobs, int warmup, int pairs) {
  for (int r = 0; r < warmup + pairs; ++r) {
    std::vector<Job*> order = jobs;
    if (r % 2 == 1) std::reverse(order.begin(), order.end());
    for (Job* j : order) sample(*j, r >= warmup);
  }
}

struct Stats {
  double median, min, max;
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

std::vector<double> ratios(const Job& a, const Job& b) {
  std::vector<double> r;
  for (std::size_t i = 0; i < a.perRun.size(); ++i) r.push_back(a.perRun[i] / b.perRun[i]);
  return r;
}

void row(const std::string& figure, const std::vector<double>& values, double goal,
         const std::string& note) {
  Stats s = stats(values);
  std::printf("  %-40s %7.3f %7.3f %7.3f   <= %-6.2f %-6s %s\n", figure.c_str(), s.median, s.min,
              s.max, goal, s.median <= goal ? "met" : "MISSED", note.c_str());
}

std::string ms(double seconds) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f ms", seconds * 1e3);
  return b;
}

// The file system holding `path`: the type of the longest mount point above it.
std::string fileSystemOf(const std::string& path) {
  std::ifstream mounts("/proc/self/mounts");
  std::string dev, mnt, type, rest, best, bestType;
  while (mounts >> dev >> mnt >> type && std::getline(mounts, rest)) {
    const bool above = mnt == "/" || path == mnt || path.starts_with(mnt + "/");
    if (above && mnt.size() >= best.size()) {
      best = mnt;
      bestType = type + " on " + dev + " (mounted at " + mnt + ")";
    }
  }
  return bestType.empty() ? "unknown" : bestType;
}

// The cost of one small write and its flush to the storage device, median of 31.
double fsyncCost(const std::string& dir) {
  const std::string path = dir + "/fsync-probe";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) dieErrno("create " + path);
  std::vector<double> t;
  for (int i = 0; i < 31; ++i) {
    double t0 = now();
    if (::pwrite(fd, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n", 64, 0) !=
            64 ||
        ::fsync(fd) != 0)
      dieErrno("write " + path);
    t.push_back(now() - t0);
  }
  ::close(fd);
  ::unlink(path.c_str());
  return stats(t).median;
}

std::string loadAverage() {
  std::string s = readText("/proc/loadavg");
  std::istringstream in(s);
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// The count in the report's "... with the mod (N)" line; -1 when there is none.
long instanceCount(const std::string& report) {
  std::size_t at = report.find("with the mod (");
  if (at == std::string::npos) return -1;
  return std::strtol(report.c_str() + at + 14, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  std::string helper, floorBin, peakrss, scratch, fixturesOnly;
  int pairs = 21, warmup = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--helper") helper = v;
    else if (k == "--floor") floorBin = v;
    else if (k == "--peakrss") peakrss = v;
    else if (k == "--scratch") scratch = v;
    else if (k == "--pairs") pairs = std::atoi(v.c_str());
    else if (k == "--warmup") warmup = std::atoi(v.c_str());
    else if (k == "--fixtures") fixturesOnly = v;
    else die("unknown option " + k);
  }
  if (!fixturesOnly.empty()) {
    makeScanHome(fixturesOnly + "/scan200", 200);
    makeScanHome(fixturesOnly + "/scan2000", 2000);
    makePackage(fixturesOnly + "/package.lumamap");
    return 0;
  }
  if (helper.empty() || floorBin.empty() || peakrss.empty() || scratch.empty() || pairs < 1 ||
      warmup < 0)
    die("usage: driver --helper PATH --floor PATH --peakrss PATH --scratch DIR [--pairs N] "
        "[--warmup N]");
  helper = fs::absolute(helper);
  floorBin = fs::absolute(floorBin);
  peakrss = fs::absolute(peakrss);
  scratch = fs::absolute(scratch);
  makeDirs(scratch);

  utsname u{};
  ::uname(&u);
  char date[64];
  std::time_t t = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&t));
  std::printf("date:        %s\n", date);
  std::printf("machine:     %s %s %s, %ld cores, %s\n", u.sysname, u.release, u.machine,
              sysconf(_SC_NPROCESSORS_ONLN), cpuModel().c_str());
  std::printf("file system: %s\n", fileSystemOf(scratch).c_str());
  std::printf("fsync:       %s for a 64-byte write and its fsync (median of 31)\n",
              ms(fsyncCost(scratch)).c_str());
  std::printf("helper:      %s (%jd bytes)\n", helper.c_str(),
              static_cast<std::intmax_t>(fs::file_size(helper)));
  std::printf("load before: %s\n", loadAverage().c_str());
  std::fflush(stdout);

  // Fixtures.
  const std::string pkg = scratch + "/package.lumamap";
  makePackage(pkg);
  struct Delivery {
    std::string home, game, inbox;
  };
  auto deliveryHome = [&](const std::string& name) {
    Delivery d{scratch + "/" + name, "", ""};
    d.game = d.home + "/.minecraft";
    d.inbox = d.game + "/music_battle_tracks/tessark_inbox";
    Rng rng{7};
    fillMods(d.game + "/mods", rng, true, false);
    return d;
  };
  const Delivery dh = deliveryHome("delivery-helper"), df = deliveryHome("delivery-floor");
  const std::string home200 = scratch + "/scan200", home2000 = scratch + "/scan2000";
  makeScanHome(home200, 200);
  makeScanHome(home2000, 2000);
  // The 200-folder home again, with a large profiles file naming its own game folder.
  const std::string homeIcons = scratch + "/scan200icons";
  makeScanHome(homeIcons, 200);
  writeProfiles(homeIcons + "/.minecraft/launcher_profiles.json", homeIcons + "/.minecraft");
  ::sync();

  auto envOf = [](const std::string& home) { return std::vector<std::string>{"HOME=" + home}; };
  auto emptied = [](const std::string& inbox) { return [inbox] { emptyFolder(inbox); }; };

  Job setH{"helper set", {helper, "--quiet", "--instance", dh.game, "lumatune://install/42"},
           envOf(dh.home), 4, emptied(dh.inbox)};
  Job setF{"floor set", {floorBin, "set", df.game, "42"}, envOf(df.home), 4, emptied(df.inbox)};
  Job copyH{"helper copy", {helper, "--quiet", "--instance", dh.game, pkg}, envOf(dh.home), 1,
            emptied(dh.inbox)};
  Job copyF{"floor copy", {floorBin, "copy", df.game, pkg}, envOf(df.home), 1, emptied(df.inbox)};
  Job scanH200{"helper --status 200", {helper, "--status"}, envOf(home200), 4, nullptr};
  Job scanF200{"floor scan 200", {floorBin, "scan"}, envOf(home200), 4, nullptr};
  Job scanH2000{"helper --status 2000", {helper, "--status"}, envOf(home2000), 1, nullptr};
  Job scanF2000{"floor scan 2000", {floorBin, "scan"}, envOf(home2000), 1, nullptr};
  Job scanHIcons{"helper --status 200, icons", {helper, "--status"}, envOf(homeIcons), 4, nullptr};
  Job versionH{"helper --version", {helper, "--version"}, {}, 40, nullptr};
  Job trueF{"/bin/true", {"/bin/true"}, {}, 40, nullptr};

  // Both sides must do the same job before their times mean anything.
  auto check = [&](Job& job, const std::string& inbox, const std::string& expect,
                   std::int64_t size) {
    if (job.prepare) job.prepare();
    const std::string err = scratch + "/check.err";
    Outcome o = run(job.argv, job.env, "/dev/null", err);
    if (!WIFEXITED(o.status) || WEXITSTATUS(o.status) != 0)
      die(job.name + " failed: " + readText(err));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(inbox)) names.push_back(e.path().filename());
    if (names != std::vector<std::string>{expect} || fs::file_size(inbox + "/" + expect) != static_cast<std::uintmax_t>(size))
      die(job.name + " did not leave exactly " + expect + " in " + inbox);
  };
  check(setH, dh.inbox, "42.lumamap-request", 65);
  check(setF, df.inbox, "42.lumamap-request", 65);
  check(copyH, dh.inbox, "package.lumamap", kPackageSize);
  check(copyF, df.inbox, "package.lumamap", kPackageSize);
  long counts[5];
  Job* scans[5] = {&scanH200, &scanF200, &scanH2000, &scanF2000, &scanHIcons};
  for (int i = 0; i < 5; ++i) {
    const std::string out = scratch + "/report.txt";
    Outcome o = run(scans[i]->argv, scans[i]->env, out);
    if (!WIFEXITED(o.status) || WEXITSTATUS(o.status) != 0) die(scans[i]->name + " failed");
    counts[i] = instanceCount(readText(out));
  }
  if (counts[0] != counts[1] || counts[2] != counts[3] || counts[0] != counts[4] ||
      counts[0] <= 0)
    die("the helper and the floor found different instances: " + std::to_string(counts[0]) +
        "/" + std::to_string(counts[1]) + " and " + std::to_string(counts[2]) + "/" +
        std::to_string(counts[3]));
  std::printf("fixtures:    a %jd-byte package; homes of 200 and 2000 instance folders with "
              "%ld and %ld instances holding the mod\n",
              static_cast<std::intmax_t>(kPackageSize), counts[0], counts[2]);
  std::printf("rounds:      %d after %d of warm-up, each side in turn first\n\n", pairs, warmup);
  std::fflush(stdout);

  rounds({&setH, &setF}, warmup, pairs);
  rounds({&copyH, &copyF}, warmup, pairs);
  rounds({&scanH200, &scanF200, &scanH2000, &scanF2000, &scanHIcons}, warmup, pairs);
  rounds({&versionH, &trueF}, warmup, pairs);
  const long versionKiB = peakKiB(versionH, peakrss, scratch, 5);
  const long copyKiB = peakKiB(copyH, peakrss, scratch, 5);
  const long scanKiB = peakKiB(scanH200, peakrss, scratch, 5);
  const long iconsKiB = peakKiB(scanHIcons, peakrss, scratch, 5);

  std::printf("  %-40s %7s %7s %7s   %-8s %-6s %s\n", "figure (helper/floor)", "median", "min",
              "max", "goal", "", "median times helper, floor");
  auto times = [](const Job& a, const Job& b) {
    return ms(stats(a.perRun).median) + ", " + ms(stats(b.perRun).median);
  };
  row("a. set request --instance, settings saved", ratios(setH, setF), 1.10, times(setH, setF));
  row("b. 177274880-byte package --instance", ratios(copyH, copyF), 1.05, times(copyH, copyF));
  row("c. --status, 200 instance folders", ratios(scanH200, scanF200), 1.20,
      times(scanH200, scanF200));
  row("c. --status, 2000 instance folders", ratios(scanH2000, scanF2000), 1.20,
      times(scanH2000, scanF2000));
  row("c. helper time(2000)/time(200)", ratios(scanH2000, scanH200), 10.5,
      "floor: " + [&] {
        char b[32];
        std::snprintf(b, sizeof b, "%.3f", stats(ratios(scanF2000, scanF200)).median);
        return std::string(b);
      }());
  row("d. --version against /bin/true", ratios(versionH, trueF), 1.50, times(versionH, trueF));

  const double extraMiB = static_cast<double>(copyKiB - versionKiB) / 1024.0;
  std::printf("  %-40s %+7.3f MiB                <= +1.00  %-6s copy %ld KiB, --version %ld KiB\n",
              "b. peak resident memory, copy - version", extraMiB,
              extraMiB <= 1.0 ? "met" : "MISSED", copyKiB, versionKiB);
  // Not against the floor: the same scan with and without the large profiles file.
  std::printf("\n  %-40s %7s %7s %7s   %-8s %-6s %s\n", "figure (helper/helper)", "median", "min",
              "max", "goal", "", "median times with, without");
  row("e. --status 200, 3.1 MB profiles file", ratios(scanHIcons, scanH200), 1.20,
      times(scanHIcons, scanH200));
  const double iconsMiB = static_cast<double>(iconsKiB - scanKiB) / 1024.0;
  std::printf("  %-40s %+7.3f MiB                <= +1.00  %-6s with %ld KiB, without %ld KiB\n",
              "e. peak resident memory, with - without", iconsMiB,
              iconsMiB <= 1.0 ? "met" : "MISSED", iconsKiB, scanKiB);
  std::printf("\nfsync after: %s\n", ms(fsyncCost(scratch)).c_str());
  std::printf("load after:  %s\n", loadAverage().c_str());
  return 0;
}
