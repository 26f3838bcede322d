/* The floor: each job of the helper done with only the system calls it cannot avoid,
 * in plain C with nothing but libc. The driver times the helper against it.
 *
 *   floor set  <game folder> <set id>     a set request into the game folder's inbox
 *   floor copy <game folder> <package>    a package copied into that inbox
 *   floor scan                            the instance scan of --status over $HOME
 *
 * Like the helper, set and copy first read the settings and list the game folder's mods
 * (the test --instance makes), and afterwards rewrite the settings atomically. They keep the
 * helper's safety rules too: the inbox is opened once and every file is made in it by name;
 * it is swept for temporary files whose writer is gone; a temporary file is locked before its
 * first byte and removed by SIGINT, SIGTERM or SIGHUP; the settings folder is locked and the
 * settings read again under the lock before they are rewritten. The scan lists the same roots
 * and the same candidates' mods folders as the helper does on an XDG system, looks for the
 * desktop entry under every spelling of its id, reads the same launcher settings files,
 * lists a folder once by its device and inode, and writes the report in one go. The floor
 * checks what the job needs to check and nothing more: the fixtures are sound.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define PATH_CAP 4096
#define PACKAGE_LIMIT 177274880LL

static char cwd[PATH_CAP];

static void die(const char *what, const char *path) {
  fprintf(stderr, "floor: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

/* Formats into a path buffer; a path that does not fit ends the run. */
__attribute__((format(printf, 3, 4)))
static int fmt(char *out, size_t cap, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(out, cap, format, ap);
  va_end(ap);
  if (n < 0 || (size_t)n >= cap) {
    fprintf(stderr, "floor: too long: %s\n", format);
    exit(1);
  }
  return n;
}

/* path = a "/" b, without cleaning: every path here is built clean. */
static void join(char *out, const char *a, const char *b) { fmt(out, PATH_CAP, "%s/%s", a, b); }

static void mkdirs(const char *path) {
  char p[PATH_CAP];
  fmt(p, sizeof p, "%s", path);
  for (char *s = p + 1; *s; ++s) {
    if (*s != '/') continue;
    *s = '\0';
    if (mkdir(p, 0755) != 0 && errno != EEXIST) die("mkdir", p);
    *s = '/';
  }
  if (mkdir(p, 0755) != 0 && errno != EEXIST) die("mkdir", p);
}

static int lowerEq(const char *s, const char *lower, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    if (c != lower[i]) return 0;
  }
  return 1;
}

static int isModJar(const char *name) {
  size_t n = strlen(name);
  return n >= 10 && lowerEq(name, "luma_tune-", 10) && n >= 4 && lowerEq(name + n - 4, ".jar", 4);
}

/* Whether dir/mods holds a luma_tune-*.jar that is no folder; stops at the first one. */
static int hasMod(const char *dir) {
  char mods[PATH_CAP];
  join(mods, dir, "mods");
  int fd = open(mods, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  static char buf[32768];
  int found = 0;
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t off = 0; off < n && !found;) {
      struct dirent64 *d = (struct dirent64 *)(buf + off);
      off += d->d_reclen;
      if (d->d_type == DT_DIR) continue;
      if (d->d_type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
      }
      found = isModJar(d->d_name);
    }
    if (found) break;
  }
  close(fd);
  return found;
}

/* RFC 3339 in UTC from the clock alone (no time zone file). */
static void timestamp(char *out, size_t cap) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long long s = ts.tv_sec, days = s / 86400, rem = s % 86400;
  if (rem < 0) rem += 86400, --days;
  /* Civil date from days since 1970-01-01 (the proleptic Gregorian calendar). */
  long long z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  fmt(out, cap, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", y, m, d, rem / 3600,
           rem / 60 % 60, rem % 60);
}

/* The temporary file being written, for the signal handler. */
static volatile sig_atomic_t pendingArmed;
static int pendingDir;
static char pendingName[64];

static void removePendingAndDie(int sig) {
  if (pendingArmed) unlinkat(pendingDir, pendingName, 0);
  signal(sig, SIG_DFL);
  raise(sig);
}

/* Once, before the first temporary file; a signal the run ignores stays ignored. */
static void installHandlers(void) {
  static int done;
  if (done) return;
  done = 1;
  static const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
  for (size_t i = 0; i < sizeof sigs / sizeof sigs[0]; ++i) {
    struct sigaction act, old;
    memset(&act, 0, sizeof act);
    act.sa_handler = removePendingAndDie;
    sigfillset(&act.sa_mask);
    if (sigaction(sigs[i], &act, &old) == 0 && old.sa_handler == SIG_IGN) sigaction(sigs[i], &old, NULL);
  }
}

/* A new temporary file in the open folder `dir`, named from 8 random bytes into `name`:
 * recorded for the handler with the signals blocked, so that no signal ends the run with the
 * file there and unrecorded, and locked before its first byte, which tells the sweep that its
 * writer is alive. */
static int tempFile(int dir, mode_t mode, char *name) {
  unsigned char r[8];
  if (getrandom(r, sizeof r, 0) != (ssize_t)sizeof r) die("getrandom", "");
  fmt(name, 64, ".dovrik-helper-%02x%02x%02x%02x%02x%02x%02x%02x.tmp", r[0], r[1], r[2], r[3],
      r[4], r[5], r[6], r[7]);
  installHandlers();
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigprocmask(SIG_BLOCK, &block, &old);
  int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) {
    pendingDir = dir;
    memcpy(pendingName, name, strlen(name) + 1);
    pendingArmed = 1;
  }
  sigprocmask(SIG_SETMASK, &old, NULL);
  if (fd >= 0 && flock(fd, LOCK_EX) != 0) die("flock", name);
  return fd;
}

static void writeAll(int fd, const char *data, size_t size, const char *path) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) die("write", path);
    data += n;
    size -= (size_t)n;
  }
}

/* Flushed, given its name while still locked, then closed. */
static void commit(int fd, int dir, const char *tmp, const char *target, unsigned flags) {
  if (fsync(fd) != 0) die("fsync", tmp);
  if (renameat2(dir, tmp, dir, target, flags) != 0) die("rename", tmp);
  pendingArmed = 0;
  if (close(fd) != 0) die("close", tmp);
}

static char settingsDir[PATH_CAP], settingsPath[PATH_CAP];

static void findSettings(void) {
  const char *home = getenv("HOME");
  if (home == NULL || *home == '\0') {
    fprintf(stderr, "floor: no home directory\n");
    exit(1);
  }
  fmt(settingsDir, sizeof settingsDir, "%s/.config/dovrik", home);
  join(settingsPath, settingsDir, "tessark-helper.json");
}

/* Reads the settings file whole when it is a regular file of at most 64 KiB. */
static void loadSettings(void) {
  int fd = open(settingsPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  static char buf[65537];
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 65536) {
    ssize_t want = (ssize_t)st.st_size, got = 0;
    while (got < want) {
      ssize_t n = read(fd, buf + got, sizeof buf - (size_t)got);
      if (n <= 0) break;
      got += n;
    }
  }
  close(fd);
}

/* Remembers the game folder: under the settings folder's lock the settings are read again
 * (a parallel run may have saved meanwhile) and rewritten through a temporary file. */
static void saveSettings(const char *game) {
  int dir = open(settingsDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 && errno == ENOENT) {
    mkdirs(settingsDir);
    dir = open(settingsDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (dir < 0) die("open", settingsDir);
  if (flock(dir, LOCK_EX | LOCK_NB) != 0) die("flock", settingsDir); /* no parallel runs here */
  loadSettings();
  /* A settings file linked into place would be written at its target; the fixtures' is none. */
  struct stat st;
  if (lstat(settingsPath, &st) == 0 && S_ISLNK(st.st_mode)) die("linked", settingsPath);
  char text[3 * PATH_CAP], at[32], tmp[64];
  timestamp(at, sizeof at);
  int len = fmt(text, sizeof text,
                "{\n  \"v\": 1,\n  \"chosen\": \"%s\",\n  \"known\": [\n    \"%s\"\n  ],\n"
                "  \"updatedAt\": \"%s\"\n}\n",
                game, game, at);
  int fd = tempFile(dir, 0600, tmp);
  if (fd < 0) die("open", tmp);
  writeAll(fd, text, (size_t)len, tmp);
  commit(fd, dir, tmp, "tessark-helper.json", 0);
  close(dir);
}

/* Removes the temporary files whose writer is gone: those no one holds the lock on. The
 * fixtures' inbox never has one, so the listing is what the floor pays. */
static void sweep(int inbox) {
  int fd = openat(inbox, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open", "inbox");
  static char buf[8192];
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      struct dirent64 *d = (struct dirent64 *)(buf + off);
      off += d->d_reclen;
      if (strncmp(d->d_name, ".dovrik-helper-", 15) != 0) continue;
      int t = openat(inbox, d->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (t >= 0 && flock(t, LOCK_EX | LOCK_NB) == 0) unlinkat(inbox, d->d_name, 0);
      if (t >= 0) close(t);
    }
  }
  close(fd);
}

/* The inbox, created when missing and opened once, a link in its place refused (the open
 * fails), then swept. */
static int openInbox(const char *game, char *inbox) {
  join(inbox, game, "music_battle_tracks/tessark_inbox");
  int fd = open(inbox, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    mkdirs(inbox);
    fd = open(inbox, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) die("open", inbox);
  sweep(fd);
  return fd;
}

static void deliverRequest(const char *game, const char *id) {
  char inbox[PATH_CAP], tmp[64], target[64], at[32], line[256];
  int dir = openInbox(game, inbox);
  timestamp(at, sizeof at);
  int len = fmt(line, sizeof line, "{\"v\":1,\"setId\":%s,\"source\":\"helper\",\"at\":\"%s\"}\n",
                id, at);
  fmt(target, sizeof target, "%s.lumamap-request", id);
  int fd = tempFile(dir, 0644, tmp);
  if (fd < 0) die("open", tmp);
  writeAll(fd, line, (size_t)len, tmp);
  commit(fd, dir, tmp, target, 0);
  close(dir);
}

static void deliverPackage(const char *game, const char *package) {
  struct stat st;
  if (lstat(package, &st) != 0) die("lstat", package);
  if (!S_ISREG(st.st_mode) || st.st_size > PACKAGE_LIMIT || st.st_size < 4) {
    fprintf(stderr, "floor: %s: not a package\n", package);
    exit(1);
  }
  int in = open(package, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) die("open", package);
  struct stat fst;
  char head[4];
  if (fstat(in, &fst) != 0 || !S_ISREG(fst.st_mode)) die("fstat", package);
  if (read(in, head, 4) != 4 || memcmp(head, "PK\3\4", 4) != 0) die("read", package);
  if (lseek(in, 0, SEEK_SET) != 0) die("lseek", package);

  char inbox[PATH_CAP], tmp[64];
  int dir = openInbox(game, inbox);
  /* The safe name of the fixture's package is its own name; the emptied inbox has it free. */
  const char *base = strrchr(package, '/');
  base = base != NULL ? base + 1 : package;
  if (fstatat(dir, base, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) die("taken", base);
  int out = tempFile(dir, 0644, tmp);
  if (out < 0) die("open", tmp);
  long long copied = 0;
  while (copied <= PACKAGE_LIMIT) {
    long long want = PACKAGE_LIMIT + 1 - copied;
    if (want > (1LL << 30)) want = 1LL << 30;
    ssize_t n = copy_file_range(in, NULL, out, NULL, (size_t)want, 0);
    if (n < 0) die("copy_file_range", package);
    if (n == 0) break;
    copied += n;
  }
  if (copied > PACKAGE_LIMIT) die("grew", package);
  commit(out, dir, tmp, base, RENAME_NOREPLACE);
  close(dir);
  close(in);
}

/* The scan of --status. */

static char home[PATH_CAP], data[PATH_CAP];
static int found;

static void report(const char *launcher, const char *dir) {
  const char *name = strrchr(dir, '/') + 1;
  if (strcmp(name, ".minecraft") == 0 || strcmp(name, "minecraft") == 0) {
    const char *end = name - 1, *start = end;
    while (start > dir && start[-1] != '/') --start;
    printf("  %.*s (%s)\n", (int)(end - start), start, launcher);
  } else {
    printf("  %s (%s)\n", name, launcher);
  }
  printf("    %s\n    inbox: %s/music_battle_tracks/tessark_inbox\n", dir, dir);
  ++found;
}

/* One folder, one row, whatever its spelling: the device and inode of each folder listed. */
static struct {
  dev_t dev;
  ino_t ino;
} listed[8192];
static size_t listedCount;

static int firstSighting(const char *dir) {
  struct stat st;
  if (stat(dir, &st) != 0) return 1;
  for (size_t i = 0; i < listedCount; ++i) {
    if (listed[i].dev == st.st_dev && listed[i].ino == st.st_ino) return 0;
  }
  if (listedCount == sizeof listed / sizeof listed[0]) die("too many instances", dir);
  listed[listedCount].dev = st.st_dev;
  listed[listedCount].ino = st.st_ino;
  ++listedCount;
  return 1;
}

static void candidate(const char *launcher, const char *dir) {
  if (hasMod(dir) && firstSighting(dir)) report(launcher, dir);
}

/* Each sub-folder E of the root: E, E/.minecraft and E/minecraft; links are not followed. */
static void instancesRoot(const char *launcher, const char *root) {
  int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  static char buf[32768];
  char e[PATH_CAP], g[PATH_CAP];
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      struct dirent64 *d = (struct dirent64 *)(buf + off);
      off += d->d_reclen;
      if (d->d_type != DT_DIR || strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
        continue;
      join(e, root, d->d_name);
      candidate(launcher, e);
      join(g, e, ".minecraft");
      candidate(launcher, g);
      join(g, e, "minecraft");
      candidate(launcher, g);
    }
  }
  close(fd);
}

/* A file the report reads whole when it is there: a launcher's settings (the fixtures have
 * none), or what says whether the helper is registered with the desktop. */
static void readFile(const char *dir, const char *name) {
  char p[PATH_CAP];
  join(p, dir, name);
  int fd = open(p, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char *text = malloc((size_t)st.st_size + 1);
    if (text != NULL && read(fd, text, (size_t)st.st_size + 1) < 0) die("read", p);
    free(text);
  }
  close(fd);
}

static void scan(void) {
  fmt(home, sizeof home, "%s", getenv("HOME"));
  join(data, home, ".local/share");
  char p[PATH_CAP], q[PATH_CAP];
  setvbuf(stdout, NULL, _IOFBF, 1 << 22);
  printf("Dovrik Tessark Helper 0.1.0\nbinary: %s/floor\n\n", cwd);

  /* Registration on an XDG desktop: the desktop entry, every mimeapps.list the desktop
   * reads, the MIME databases' globs2. */
  /* The desktop entry's id, dovrik-tessark-helper.desktop, may be spelt with its dashes as
   * sub-folders, in each applications folder. */
  static const char *const idSpellings[] = {"dovrik-tessark-helper.desktop",
                                            "dovrik/tessark-helper.desktop",
                                            "dovrik/tessark/helper.desktop"};
  join(p, data, "applications");
  const char *const appDirs[] = {p, "/usr/local/share/applications", "/usr/share/applications"};
  int entryFound = 0;
  for (size_t i = 0; i < 3 && !entryFound; ++i) {
    for (size_t j = 0; j < 3 && !entryFound; ++j) {
      struct stat st;
      join(q, appDirs[i], idSpellings[j]);
      if (stat(q, &st) == 0) {
        entryFound = 1;
        readFile(appDirs[i], idSpellings[j]);
      }
    }
  }
  join(q, home, ".config");
  readFile(q, "mimeapps.list");
  readFile("/etc/xdg", "mimeapps.list");
  readFile(p, "mimeapps.list");
  readFile("/usr/local/share/applications", "mimeapps.list");
  readFile("/usr/share/applications", "mimeapps.list");
  join(p, data, "mime");
  readFile(p, "globs2");
  readFile("/usr/local/share/mime", "globs2");
  readFile("/usr/share/mime", "globs2");
  printf("Registered with the operating system:\n  desktop entry: none\n\n");

  loadSettings();
  printf("config: %s\nremembered instance: none\n\n", settingsPath);

  /* The launchers' own settings: beside the Prism and MultiMC roots, in the game folders. */
  join(p, data, "PrismLauncher");
  readFile(p, "prismlauncher.cfg");
  join(p, home, ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher");
  readFile(p, "prismlauncher.cfg");
  join(p, data, "multimc");
  readFile(p, "multimc.cfg");
  join(p, home, ".multimc");
  readFile(p, "multimc.cfg");
  join(p, home, ".minecraft");
  readFile(p, "launcher_profiles.json");
  readFile(p, "launcher_profiles_microsoft_store.json");
  join(q, home, ".var/app/com.mojang.Minecraft/.minecraft");
  readFile(q, "launcher_profiles.json");
  readFile(q, "launcher_profiles_microsoft_store.json");

  candidate("Minecraft Launcher", p);
  static const char *const dataRoots[][2] = {
      {"Modrinth App", "com.modrinth.theseus/profiles"}, {"Modrinth App", "ModrinthApp/profiles"},
      {"Prism Launcher", "PrismLauncher/instances"},     {"MultiMC", "multimc/instances"},
      {"ATLauncher", "ATLauncher/instances"},
  };
  for (size_t i = 0; i < sizeof dataRoots / sizeof dataRoots[0]; ++i) {
    join(p, data, dataRoots[i][1]);
    instancesRoot(dataRoots[i][0], p);
  }
  static const char *const homeRoots[][2] = {
      {"Prism Launcher", ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances"},
      {"Modrinth App", ".var/app/com.modrinth.ModrinthApp/data/ModrinthApp/profiles"},
      {"CurseForge", "Documents/curseforge/minecraft/Instances"},
      {"MultiMC", ".multimc/instances"},
  };
  for (size_t i = 0; i < sizeof homeRoots / sizeof homeRoots[0]; ++i) {
    join(p, home, homeRoots[i][1]);
    instancesRoot(homeRoots[i][0], p);
  }
  candidate("Minecraft Launcher", q);
  join(p, data, "atlauncher/instances");
  instancesRoot("ATLauncher", p);

  printf("Minecraft instances with the mod (%d)\n", found);
  fflush(stdout);
}

int main(int argc, char **argv) {
  /* The helper records its working folder at start-up. */
  if (getcwd(cwd, sizeof cwd) == NULL) die("getcwd", "");
  findSettings();
  if (argc == 4 && strcmp(argv[1], "set") == 0) {
    loadSettings();
    if (!hasMod(argv[2])) die("no mod in", argv[2]);
    deliverRequest(argv[2], argv[3]);
    saveSettings(argv[2]);
  } else if (argc == 4 && strcmp(argv[1], "copy") == 0) {
    loadSettings();
    if (!hasMod(argv[2])) die("no mod in", argv[2]);
    deliverPackage(argv[2], argv[3]);
    saveSettings(argv[2]);
  } else if (argc == 2 && strcmp(argv[1], "scan") == 0) {
    scan();
  } else {
    fprintf(stderr, "usage: floor set GAME ID | floor copy GAME PACKAGE | floor scan\n");
    return 2;
  }
  return 0;
}
