/*
 * Checks how the app registers its file type and URL scheme on macOS and reports on them.
 * bundlePath finds the .app folder from the executable's path; registerHandlers runs the
 * lsregister tool on that bundle and, if it succeeds, loads LaunchServices and makes the bundle
 * the default. registrationStatus and defaultHandler only read. ToolFixture puts a scripted tool
 * and in-memory LaunchServices functions in their place, joined through the global fakels::st, so
 * one fixture may live at a time. The last tests run the real program.
 */
#include "macos_registrar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "support/fake_tool.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::exists;
using support::makeDirs;
using support::makeSymlink;
using support::readFile;
using support::ScopedTempDir;
using support::writeFile;

// The exact text is shared by the search itself, both registrar actions, the status line and the
// program's own error output.
const std::string noBundle =
    "run --register from inside Dovrik Tessark Helper.app (the app bundle carries the file "
    "type and the URL scheme)";

TEST(BundlePathTest, UpwardSearchIsTextual) {
  // None of these folders exist: only the names are looked at.
  struct Case {
    std::string exe;
    std::string want;
  };
  // The search starts at the folder that holds the executable and tests at most four folders; the
  // nearest name ending in .app wins, so In.app beats Outer.app. For A.app/a/b/c/x it tests c, b,
  // a, then A.app. Doubled slashes and "." use up no step: counted as folders they would make
  // A.app the fifth in the last case.
  const Case cases[] = {
      {"/Applications/Dovrik Tessark Helper.app/Contents/MacOS/dovrik-tessark-helper",
       "/Applications/Dovrik Tessark Helper.app"},
      {"/nowhere/Renamed Copy.app/Contents/MacOS/x", "/nowhere/Renamed Copy.app"},
      {"/nowhere/A.app/x", "/nowhere/A.app"},
      {"/nowhere/A.app/a/b/c/x", "/nowhere/A.app"},  // the fourth folder tested
      {"/nowhere/Outer.app/In.app/Contents/MacOS/x", "/nowhere/Outer.app/In.app"},
      {"/nowhere/A.app/Contents//MacOS/./x", "/nowhere/A.app"},
  };
  for (const Case& c : cases) {
    auto got = bundlePath(c.exe);
    ASSERT_TRUE(got) << c.exe << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.exe;
  }
}

TEST(BundlePathTest, NotFound) {
  // With d, c, b and a tested, A.app would be the fifth. The suffix is compared with its case and
  // with its dot, and a path directly under the root has no folder left to test.
  const std::string cases[] = {
      "/nowhere/A.app/a/b/c/d/x",  // five folders up: beyond the search
      "/nowhere/Foo.APP/Contents/MacOS/x",
      "/nowhere/app/Contents/MacOS/x",
      "/x",
  };
  for (const std::string& exe : cases) {
    auto got = bundlePath(exe);
    ASSERT_FALSE(got) << exe << " gave " << *got;
    EXPECT_EQ(got.error().message(), noBundle) << exe;
  }
}

// When no folder above is a bundle, one named Dovrik Tessark Helper.app next to the executable is
// taken. Unlike the search by name, this looks at the disk and follows links, so only a folder or
// a link to one will do.
TEST(BundlePathTest, FallbackBesideTheExecutableMustBeAFolder) {
  ScopedTempDir dir;
  const std::string bin = dir / "bin";
  const std::string exe = bin + "/dovrik-tessark-helper";
  const std::string beside = bin + "/Dovrik Tessark Helper.app";
  makeDirs(bin);
  writeFile(dir / "a-file", "x");
  makeDirs(dir / "a-folder");

  struct Case {
    const char* name;
    void (*make)(const ScopedTempDir&, const std::string&);
    bool accepted;
  };
  const Case cases[] = {
      {"absent", [](const ScopedTempDir&, const std::string&) {}, false},
      {"folder", [](const ScopedTempDir&, const std::string& p) { makeDirs(p); }, true},
      {"file", [](const ScopedTempDir&, const std::string& p) { writeFile(p, "x"); }, false},
      {"link to file",
       [](const ScopedTempDir& d, const std::string& p) { makeSymlink(d / "a-file", p); }, false},
      {"link to folder",
       [](const ScopedTempDir& d, const std::string& p) { makeSymlink(d / "a-folder", p); }, true},
      {"broken link",
       [](const ScopedTempDir& d, const std::string& p) { makeSymlink(d / "missing", p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::remove(beside.c_str());
    // What the last case left has just been removed: ::remove takes a file, an empty folder or the
    // link itself, never its target, so a-file and a-folder serve every case.
    c.make(dir, beside);
    auto got = bundlePath(exe);
    if (c.accepted) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, beside);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), noBundle);
    }
  }
}

// A fake CoreFoundation and LaunchServices: CFStrings are heap strings, and every one made or
// copied must be released.
namespace fakels {

// What the fake was asked and what it shall answer. A handler without a value stands for a null
// string from the copy functions.
struct State {
  int loads = 0;
  int made = 0;
  int released = 0;
  std::vector<std::string> calls;  // the defaults set, in order
  std::int32_t schemeStatus = 0, typeStatus = 0;
  std::optional<std::string> schemeHandler, typeHandler;
};

// The functions in LaunchServicesApi are plain pointers with no context argument, so they reach
// the state through this global. ToolFixture sets it and clears it again.
State* st = nullptr;

const std::string& text(CfString s) { return *static_cast<const std::string*>(s); }
// Each string made here counts as owned by the code under test, which has to pass it to release
// once.
CfString make(std::string s) {
  ++st->made;
  return new std::string(std::move(s));
}
CfString createString(const void* allocator, const char* t, std::uint32_t encoding) {
  EXPECT_EQ(allocator, nullptr);
  EXPECT_EQ(encoding, kCfUtf8);
  return make(t);
}
unsigned char getText(CfString s, char* buf, long size, std::uint32_t encoding) {
  EXPECT_EQ(encoding, kCfUtf8);
  // Like CFStringGetCString it fails when the text and its closing zero do not fit: three letters
  // need a buffer of four bytes.
  if (static_cast<long>(text(s).size()) >= size) return 0;
  std::memcpy(buf, text(s).c_str(), text(s).size() + 1);
  return 1;
}
// Counts a null too, so releasing the missing answer of a copy function would upset the balance
// with made.
void release(const void* o) {
  ++st->released;
  delete static_cast<const std::string*>(o);
}
std::int32_t setSchemeHandler(CfString scheme, CfString id) {
  // Recorded before the status is returned, so a refused call still counts.
  st->calls.push_back("scheme " + text(scheme) + " " + text(id));
  return st->schemeStatus;
}
std::int32_t setTypeHandler(CfString type, std::uint32_t roles, CfString id) {
  st->calls.push_back("type " + text(type) + " " + std::to_string(roles) + " " + text(id));
  return st->typeStatus;
}
CfString copySchemeHandler(CfString scheme) {
  EXPECT_EQ(text(scheme), "lumatune");
  // A copy function hands over ownership: the caller must release the answer, and null means that
  // no handler is set.
  return st->schemeHandler ? make(*st->schemeHandler) : nullptr;
}
CfString copyTypeHandler(CfString type, std::uint32_t roles) {
  EXPECT_EQ(text(type), "net.dovrik.tessark-helper.lumamap");
  EXPECT_EQ(roles, kLsRolesAll);
  return st->typeHandler ? make(*st->typeHandler) : nullptr;
}

const LaunchServicesApi kApi{createString,   getText,           release,        setSchemeHandler,
                             setTypeHandler, copySchemeHandler, copyTypeHandler};

}  // namespace fakels

// A bundle in a scratch folder, a fake registration tool that records its arguments and
// standard input, prints `output` and exits with `code`, and the fake LaunchServices.
struct ToolFixture {
  // Must stay ahead of the paths and the tool below: members are initialised in order of
  // declaration, and those are built from it.
  ScopedTempDir dir;
  // Just a path. The folder is not created here; registering works without it as the search is by
  // name, while the status tests make it themselves.
  std::string bundle = dir / "Dovrik Tessark Helper.app";
  std::string exe = bundle + "/Contents/MacOS/dovrik-tessark-helper";
  support::FakeTool lsregister{dir.path(), "lsregister"};
  std::string tool = lsregister.path();
  fakels::State ls;
  std::optional<Error> loadError;

  ToolFixture() { fakels::st = &ls; }
  // Runs at the end of every test with a fixture, so each of them also checks that made and
  // released strings balance.
  ~ToolFixture() {
    EXPECT_EQ(ls.made, ls.released) << "CFStrings made and released";
    fakels::st = nullptr;
  }

  // Builds a shell script: the exit goes on the end, so non-empty output must finish with a
  // newline.
  void fake(const std::string& output, int code) {
    lsregister.answer("", code, "", output + "exit " + std::to_string(code));
  }
  // An empty path means the fake tool. The loader holds this fixture's address and reads loadError
  // when it is called, so the error may be set after the registrar is made, but the registrar must
  // not outlive the fixture.
  MacosRegistrar registrar(std::string toolPath = "") {
    return MacosRegistrar(toolPath.empty() ? tool : toolPath,
                          [this]() -> Result<LaunchServicesApi> {
                            ++ls.loads;
                            if (loadError) return failure(*loadError);
                            return fakels::kApi;
                          });
  }
};

TEST(MacosRegistrarTest, RegisterMakesTheBundleTheDefaultAfterTheTool) {
  ToolFixture f;
  f.fake("echo 'chatter on success'\necho 'more' >&2\n", 0);
  MacosRegistrar reg = f.registrar();

  ASSERT_TRUE(reg.registerHandlers(f.exe));
  EXPECT_EQ(f.lsregister.args(), (std::vector<std::string>{"-f", f.bundle}));
  EXPECT_EQ(f.lsregister.stdinText(), "");
  // The link scheme is set before the file type. 4294967295 is 2^32 - 1, all 32 role bits set.
  EXPECT_EQ(f.ls.calls,
            (std::vector<std::string>{"scheme lumatune net.dovrik.tessark-helper",
                                      "type net.dovrik.tessark-helper.lumamap 4294967295 "
                                      "net.dovrik.tessark-helper"}));

  // Unregistering has LaunchServices forget the bundle; no default is set.
  f.ls.calls.clear();
  ASSERT_TRUE(reg.unregisterHandlers(f.exe));
  EXPECT_EQ(f.lsregister.args(), (std::vector<std::string>{"-u", f.bundle}));
  EXPECT_EQ(f.lsregister.stdinText(), "");
  EXPECT_EQ(f.ls.calls, std::vector<std::string>{});
}

TEST(MacosRegistrarTest, LaunchServicesFailures) {
  struct Case {
    const char* name;
    std::optional<Error> load;
    std::int32_t schemeStatus, typeStatus;
    std::string want;
    std::size_t calls;
  };
  // The first refusal ends the work: a refused scheme leaves the type untried, while a refused
  // type comes after the scheme was already set, and that is not undone.
  const Case cases[] = {
      {"not loaded",
       Error("load /System/Library/Frameworks/CoreFoundation.framework/"
             "CoreFoundation: no such file"),
       0, 0,
       "load /System/Library/Frameworks/CoreFoundation.framework/CoreFoundation: no such file", 0},
      {"scheme refused", std::nullopt, -54, 0,
       "LSSetDefaultHandlerForURLScheme lumatune: error -54", 1},
      {"type refused", std::nullopt, 0, -10814,
       "LSSetDefaultRoleHandlerForContentType net.dovrik.tessark-helper.lumamap: error -10814", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.fake("", 0);
    f.loadError = c.load;
    f.ls.schemeStatus = c.schemeStatus;
    f.ls.typeStatus = c.typeStatus;
    Status s = f.registrar().registerHandlers(f.exe);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), c.want);
    EXPECT_EQ(f.ls.calls.size(), c.calls);
  }
}

TEST(MacosRegistrarTest, ToolFailures) {
  ToolFixture f;
  MacosRegistrar reg = f.registrar();
  struct Case {
    std::string script;
    int code;
    std::string want;
  };
  // The message is the tool's name, how it ended and its output, standard output or error, trimmed
  // at both ends; with no output the text ends in a colon and a space. In the last case the script
  // kills itself, so its "exit 0" is never reached and the signal is reported.
  const Case cases[] = {
      {"printf 'lsregister: cannot register bundle\\n\\n\\n'\n", 1,
       "lsregister: exit status 1: lsregister: cannot register bundle"},
      {"printf '  \\n\\tto stderr\\n' >&2\n", 7, "lsregister: exit status 7: to stderr"},
      {"", 1, "lsregister: exit status 1: "},
      {"echo partial\nkill -TERM $$\n", 0, "lsregister: signal: terminated: partial"},
  };
  for (const Case& c : cases) {
    f.fake(c.script, c.code);
    for (auto call : {&MacosRegistrar::registerHandlers, &MacosRegistrar::unregisterHandlers}) {
      Status s = (reg.*call)(f.exe);
      ASSERT_FALSE(s) << c.script;
      EXPECT_EQ(s.error().message(), c.want);
    }
  }
  // A bundle LaunchServices could not read is never made the default.
  EXPECT_EQ(f.ls.loads, 0);
}

TEST(MacosRegistrarTest, MissingToolAndMissingBundle) {
  ToolFixture f;
  Status s = f.registrar(f.dir / "no-such-tool").registerHandlers(f.exe);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "lsregister: start " + (f.dir / "no-such-tool") + ": no such file or directory: ");

  // Without a bundle the tool is never started.
  f.fake("", 0);
  MacosRegistrar reg = f.registrar();
  for (auto call : {&MacosRegistrar::registerHandlers, &MacosRegistrar::unregisterHandlers}) {
    // No folder in this path ends in .app and nothing lies beside the executable, so the search
    // fails first.
    s = (reg.*call)(f.dir / "plain/bin/dovrik-tessark-helper");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), noBundle);
  }
  EXPECT_FALSE(f.lsregister.ran());
  EXPECT_EQ(f.ls.loads, 0);
}

TEST(RegistrationStatusTest, WithoutABundle) {
  ToolFixture f;
  MacosRegistrar reg = f.registrar("/nonexistent/lsregister");
  // The status turns errors into lines instead of failing, here even the one handed in instead of
  // a path.
  EXPECT_EQ(
      reg.registrationStatus(failure("cannot find executable path")),
      std::vector<std::string>{"could not locate the running binary: cannot find executable path"});
  EXPECT_EQ(reg.registrationStatus(std::string("/nowhere/bin/x")),
            std::vector<std::string>{".lumamap file type and lumatune:// links: not registered (" +
                                     noBundle + ")"});
}

TEST(RegistrationStatusTest, WhatThePropertyListDeclares) {
  ToolFixture f;
  f.loadError = Error("no LaunchServices here");
  MacosRegistrar reg = f.registrar();
  const std::string plist = f.bundle + "/Contents/Info.plist";
  const std::string noLs = "LaunchServices: not available (no LaunchServices here)";

  makeDirs(f.bundle + "/Contents/MacOS");
  EXPECT_EQ(reg.registrationStatus(f.exe),
            (std::vector<std::string>{
                "app bundle: " + f.bundle,
                "Info.plist: unreadable (open " + plist + ": no such file or directory)", noLs}));
  // A folder in the file's place can be opened but not read, which gives the second wording. It is
  // removed again before the cases write a file there.
  makeDirs(plist);
  EXPECT_EQ(reg.registrationStatus(f.exe),
            (std::vector<std::string>{"app bundle: " + f.bundle,
                                      "Info.plist: unreadable (read " + plist + ": is a directory)",
                                      noLs}));
  ::rmdir(plist.c_str());

  struct Case {
    std::string plist;
    std::string verdict;
  };
  // The list is searched as plain text, not parsed, and with its case: LUMAMAP and Lumatune do not
  // count. What is missing is named, both joined by "or".
  const Case cases[] = {
      {"<key>CFBundleTypeExtensions</key><array><string>lumamap</string></array>"
       "<key>CFBundleURLSchemes</key><array><string>lumatune</string></array>",
       "declares the .lumamap file type and lumatune:// links"},
      {"<key>CFBundleURLSchemes</key><array><string>lumatune</string></array>",
       "does NOT declare the .lumamap file type"},
      {"<!-- lumamap --><key>CFBundleName</key>",  // a comment is enough
       "does NOT declare lumatune:// links"},
      {"<string>LUMAMAP</string><string>Lumatune</string>",
       "does NOT declare the .lumamap file type or lumatune:// links"},
      {"", "does NOT declare the .lumamap file type or lumatune:// links"},
  };
  for (const Case& c : cases) {
    writeFile(plist, c.plist);
    EXPECT_EQ(
        reg.registrationStatus(f.exe),
        (std::vector<std::string>{"app bundle: " + f.bundle, "Info.plist: " + c.verdict, noLs}))
        << c.plist;
  }
  EXPECT_FALSE(f.lsregister.ran());  // the status never runs the tool
}

// What LaunchServices opens links and packages with now, as it answers.
TEST(RegistrationStatusTest, WhatLaunchServicesOpensThemWith) {
  struct Case {
    std::optional<std::string> handler;
    std::string verdict;
  };
  // helper2 begins with this app's identifier, so a comparison of the prefix alone would wrongly
  // call it this app.
  const Case cases[] = {
      {std::nullopt, "none"},
      {"net.dovrik.tessark-helper", "this app"},
      {"NET.Dovrik.Tessark-Helper", "this app"},  // identifiers compare without case
      {"net.dovrik.tessark-helper2", "another app: net.dovrik.tessark-helper2"},
      {"com.example.player", "another app: com.example.player"},
  };
  for (const Case& c : cases) {
    ToolFixture f;
    makeDirs(f.bundle + "/Contents/MacOS");
    writeFile(f.bundle + "/Contents/Info.plist", "lumamap lumatune");
    // The two answers are varied one at a time, so a mix-up of link and file handler would show.
    f.ls.schemeHandler = c.handler;
    f.ls.typeHandler = "com.example.archiver";
    EXPECT_EQ(f.registrar().registrationStatus(f.exe),
              (std::vector<std::string>{
                  "app bundle: " + f.bundle,
                  "Info.plist: declares the .lumamap file type and lumatune:// links",
                  "lumatune:// links open with: " + c.verdict,
                  ".lumamap files open with: another app: com.example.archiver"}));
    f.ls.schemeHandler.reset();
    f.ls.typeHandler = c.handler;
    EXPECT_EQ(f.registrar().registrationStatus(f.exe).back(),
              ".lumamap files open with: " + c.verdict);
    EXPECT_TRUE(f.ls.calls.empty());  // the status only reads
  }
}

// The first open's question: another app wins over this one (the link's first), both here
// is this app, anything else is none.
TEST(DefaultHandlerTest, WhoOpensLinksAndPackagesNow) {
  using Kind = DefaultHandler::Kind;
  const std::string self = "net.dovrik.tessark-helper";
  struct Case {
    std::optional<std::string> link, package;
    Kind kind;
    std::string other;
  };
  // This app on one side and nothing on the other is None, as both are needed for ThisApp. With
  // this app on one side and another on the other, the other is named; with two others, the
  // link's.
  const Case cases[] = {
      {std::nullopt, std::nullopt, Kind::None, ""},
      {self, std::nullopt, Kind::None, ""},
      {std::nullopt, "NET.Dovrik.Tessark-Helper", Kind::None, ""},
      {self, "NET.Dovrik.Tessark-Helper", Kind::ThisApp, ""},
      {"com.example.player", self, Kind::OtherApp, "com.example.player"},
      {self, "com.example.archiver", Kind::OtherApp, "com.example.archiver"},
      {"com.example.player", "com.example.archiver", Kind::OtherApp, "com.example.player"},
  };
  for (const Case& c : cases) {
    ToolFixture f;
    f.ls.schemeHandler = c.link;
    f.ls.typeHandler = c.package;
    auto got = f.registrar().defaultHandler();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, c.kind) << c.link.value_or("-") << " " << c.package.value_or("-");
    EXPECT_EQ(got->other, c.other);
    EXPECT_TRUE(f.ls.calls.empty());
  }
  ToolFixture f;
  f.loadError = Error("load CoreFoundation: not here");
  // A failed load stays an error, which the caller can tell apart from Kind::None.
  auto got = f.registrar().defaultHandler();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "load CoreFoundation: not here");
}

// The bundle's own property list (macos/Info.plist.in, as configured) declares what the helper
// looks for, under the identifiers the registrar makes the defaults.
TEST(RegistrationStatusTest, TheShippedPropertyList) {
  ToolFixture f;
  f.ls.schemeHandler = "net.dovrik.tessark-helper";
  makeDirs(f.bundle + "/Contents/MacOS");
  const std::string shipped = readFile(DTH_INFO_PLIST);
  writeFile(f.bundle + "/Contents/Info.plist", shipped);
  EXPECT_EQ(f.registrar().registrationStatus(f.exe),
            (std::vector<std::string>{
                "app bundle: " + f.bundle,
                "Info.plist: declares the .lumamap file type and lumatune:// links",
                "lumatune:// links open with: this app", ".lumamap files open with: none"}));
  // The tabs and line breaks are part of what is searched for, so a change in the list's layout
  // alone fails here.
  EXPECT_NE(shipped.find("<key>CFBundleIdentifier</key>\n\t<string>" + std::string(kBundleId) +
                         "</string>"),
            std::string::npos);
  EXPECT_NE(shipped.find("<key>UTTypeIdentifier</key>\n\t\t\t<string>" +
                         std::string(kPackageTypeId) + "</string>"),
            std::string::npos);
  EXPECT_NE(shipped.find("<string>" + std::string(kPackageTypeId) + "</string>"),
            shipped.rfind("<string>" + std::string(kPackageTypeId) + "</string>"))
      << "the document type names the exported type";
}

// From a terminal, so that a failure shows no alert.
support::RunResult runAt(const std::string& binary, std::vector<std::string> args,
                         const std::string& home) {
  support::RunOptions opts;
  opts.args = std::move(args);
  opts.home = home;
  opts.input = support::Input::Pty;
  opts.binary = binary;
  return support::runHelper(opts);
}

// The real program started through a link inside a bundle: the system reports the
// link's path, so the bundle around it is the one found.
TEST(RegisterEndToEndTest, ProgramInsideABundle) {
  if (!DTH_MACOS_WIRING) GTEST_SKIP() << "the program tested has another system's wiring";
  ScopedTempDir dir;
  const std::string bundle = dir / "Dovrik Tessark Helper.app";
  const std::string exe = bundle + "/Contents/MacOS/dovrik-tessark-helper";
  makeDirs(bundle + "/Contents/MacOS");
  // The file in the bundle is only a link, so a program that resolved it would look for a bundle
  // around the real binary and miss this one.
  makeSymlink(support::helperBinary(), exe);
  // Declares the links but not the file type, which gives the status line its "does NOT declare".
  writeFile(bundle + "/Contents/Info.plist",
            "<key>CFBundleURLSchemes</key><array><string>lumatune</string></array>\n");

  auto status = runAt(exe, {"--status"}, dir / "home");
  EXPECT_EQ(status.code, 0);
  // Off macOS, LaunchServices cannot be loaded: the status says so and goes on.
  EXPECT_NE(status.out.find("binary: " + exe +
                            "\n\n"
                            "Registered with the operating system:\n"
                            "  app bundle: " +
                            bundle +
                            "\n"
                            "  Info.plist: does NOT declare the .lumamap file type\n"
                            "  LaunchServices: not available (load /System/Library/Frameworks/"
                            "CoreFoundation.framework/CoreFoundation: "),
            std::string::npos)
      << status.out;

  // The shipped program asks the system's own tool, at its fixed path, and no other.
  const std::string systemTool =
      "/System/Library/Frameworks/CoreServices.framework/Frameworks/"
      "LaunchServices.framework/Support/lsregister";
  if (exists(systemTool)) GTEST_SKIP() << "would register with the real LaunchServices";
  // Without the system's tool the action fails with its start error and confirms nothing.
  for (const char* action : {"--register", "--unregister"}) {
    auto r = runAt(exe, {action}, dir / "home");
    // Standard output stays empty so that no success is claimed; the message ends in a colon and a
    // space because a tool that never started printed nothing.
    EXPECT_EQ(r.code, 1) << action;
    EXPECT_EQ(r.out, "") << action;
    EXPECT_EQ(r.err, "Dovrik Tessark Helper: lsregister: start " + systemTool +
                         ": no such file or directory: \n")
        << action;
  }
}

TEST(RegisterEndToEndTest, ProgramOutsideABundle) {
  if (!DTH_MACOS_WIRING) GTEST_SKIP() << "the program tested has another system's wiring";
  ScopedTempDir dir;
  auto r = runAt(support::helperBinary(), {"--register"}, dir / "home");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // The program puts its own name before the registrar's error and adds the newline.
  EXPECT_EQ(r.err, "Dovrik Tessark Helper: " + noBundle + "\n");
}

}  // namespace
}  // namespace dth
