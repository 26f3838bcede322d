#include "macos_registrar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/test_support.h"

namespace dth {
namespace {

using support::ScopedTempDir;
using support::exists;
using support::makeDirs;
using support::makeSymlink;
using support::readFile;
using support::writeFile;
using support::writeScript;

const std::string noBundle =
    "run --register from inside Dovrik Tessark Helper.app (the app bundle carries the file "
    "type and the URL scheme)";

TEST(BundlePathTest, UpwardSearchIsTextual) {
  // None of these folders exist: only the names are looked at.
  struct Case {
    std::string exe;
    std::string want;
  };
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

// A bundle in a scratch folder and a fake registration tool that records its arguments
// and standard input, prints `output` and exits with `code`.
struct ToolFixture {
  ScopedTempDir dir;
  std::string bundle = dir / "Dovrik Tessark Helper.app";
  std::string exe = bundle + "/Contents/MacOS/dovrik-tessark-helper";
  std::string tool = dir / "lsregister";
  std::string argsFile = dir / "args";

  void fake(const std::string& output, int code) {
    writeScript(tool, "printf '[%s]' \"$@\" > '" + argsFile + "'\n" +
                          "printf 'stdin=%s' \"$(cat)\" >> '" + argsFile + "'\n" + output +
                          "exit " + std::to_string(code) + "\n");
  }
};

TEST(MacosRegistrarTest, RunsTheToolWithTheBundle) {
  ToolFixture f;
  f.fake("echo 'chatter on success'\necho 'more' >&2\n", 0);
  MacosRegistrar reg(f.tool);

  ASSERT_TRUE(reg.registerHandlers(f.exe));
  EXPECT_EQ(readFile(f.argsFile), "[-f][" + f.bundle + "]stdin=");

  ASSERT_TRUE(reg.unregisterHandlers(f.exe));
  EXPECT_EQ(readFile(f.argsFile), "[-u][" + f.bundle + "]stdin=");
}

TEST(MacosRegistrarTest, ToolFailures) {
  ToolFixture f;
  MacosRegistrar reg(f.tool);
  struct Case {
    std::string script;
    int code;
    std::string want;
  };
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
}

TEST(MacosRegistrarTest, MissingToolAndMissingBundle) {
  ToolFixture f;
  MacosRegistrar missing(f.dir / "no-such-tool");
  Status s = missing.registerHandlers(f.exe);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "lsregister: start " + (f.dir / "no-such-tool") + ": no such file or directory: ");

  // Without a bundle the tool is never started.
  f.fake("", 0);
  MacosRegistrar reg(f.tool);
  for (auto call : {&MacosRegistrar::registerHandlers, &MacosRegistrar::unregisterHandlers}) {
    s = (reg.*call)(f.dir / "plain/bin/dovrik-tessark-helper");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), noBundle);
  }
  EXPECT_FALSE(exists(f.argsFile));
}

TEST(RegistrationStatusTest, WithoutABundle) {
  MacosRegistrar reg("/nonexistent/lsregister");
  EXPECT_EQ(reg.registrationStatus(failure("cannot find executable path")),
            std::vector<std::string>{"could not locate the running binary: cannot find executable path"});
  EXPECT_EQ(reg.registrationStatus(std::string("/nowhere/bin/x")),
            std::vector<std::string>{".lumamap file type and lumatune:// links: not registered (" +
                                     noBundle + ")"});
}

TEST(RegistrationStatusTest, WhatThePropertyListDeclares) {
  ToolFixture f;
  MacosRegistrar reg(f.tool);
  const std::string plist = f.bundle + "/Contents/Info.plist";

  makeDirs(f.bundle + "/Contents/MacOS");
  EXPECT_EQ(reg.registrationStatus(f.exe),
            (std::vector<std::string>{"app bundle: " + f.bundle,
                                      "Info.plist: unreadable (open " + plist +
                                          ": no such file or directory)"}));
  makeDirs(plist);
  EXPECT_EQ(reg.registrationStatus(f.exe),
            (std::vector<std::string>{"app bundle: " + f.bundle,
                                      "Info.plist: unreadable (read " + plist + ": is a directory)"}));
  ::rmdir(plist.c_str());

  const std::string yes = "declared by the bundle", no = "NOT declared by the bundle";
  struct Case {
    std::string plist;
    std::string docType, scheme;
  };
  const Case cases[] = {
      {"<key>CFBundleTypeExtensions</key><array><string>lumamap</string></array>"
       "<key>CFBundleURLSchemes</key><array><string>lumatune</string></array>",
       yes, yes},
      {"<key>CFBundleURLSchemes</key><array><string>lumatune</string></array>", no, yes},
      {"<!-- lumamap --><key>CFBundleName</key>", yes, no},  // a comment is enough
      {"<string>LUMAMAP</string><string>Lumatune</string>", no, no},
      {"", no, no},
  };
  for (const Case& c : cases) {
    writeFile(plist, c.plist);
    EXPECT_EQ(reg.registrationStatus(f.exe),
              (std::vector<std::string>{
                  "app bundle: " + f.bundle, ".lumamap file type: " + c.docType,
                  "lumatune:// links: " + c.scheme,
                  "LaunchServices is asked to re-read the bundle by --register (lsregister -f)"}))
        << c.plist;
  }
  EXPECT_FALSE(exists(f.argsFile));  // the status never runs the tool
}

// The bundle's own property list (macos/Info.plist.in) declares what the helper looks for.
TEST(RegistrationStatusTest, TheShippedPropertyList) {
  ToolFixture f;
  MacosRegistrar reg(f.tool);
  makeDirs(f.bundle + "/Contents/MacOS");
  writeFile(f.bundle + "/Contents/Info.plist", readFile(DTH_SOURCE_DIR "/macos/Info.plist.in"));
  EXPECT_EQ(reg.registrationStatus(f.exe),
            (std::vector<std::string>{
                "app bundle: " + f.bundle, ".lumamap file type: declared by the bundle",
                "lumatune:// links: declared by the bundle",
                "LaunchServices is asked to re-read the bundle by --register (lsregister -f)"}));
}

// The shipped registrar asks the system's own tool, at its fixed path, and no other.
TEST(MacosRegistrarTest, TheSystemToolByDefault) {
  if (exists(kLsregisterPath)) GTEST_SKIP() << "would register with the real LaunchServices";
  ToolFixture f;
  makeDirs(f.bundle + "/Contents/MacOS");
  for (auto call : {&MacosRegistrar::registerHandlers, &MacosRegistrar::unregisterHandlers}) {
    MacosRegistrar reg;
    Status s = (reg.*call)(f.exe);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), std::string("lsregister: start ") + kLsregisterPath +
                                       ": no such file or directory: ");
  }
}

// The bundle scripts/macos-bundle assembled (scripts/test names it in DTH_MACOS_BUNDLE),
// seen from where the program sits in it: the registrar finds it, reads both declarations
// in its Info.plist and hands it to the tool.
TEST(MacosBundleTest, TheAssembledBundle) {
  const char* assembled = std::getenv("DTH_MACOS_BUNDLE");
  if (assembled == nullptr) GTEST_SKIP() << "DTH_MACOS_BUNDLE names no assembled bundle";
  const std::string bundle = assembled;
  const std::string exe = bundle + "/Contents/MacOS/dovrik-tessark-helper";
  ASSERT_TRUE(exists(exe)) << exe;
  ToolFixture f;
  f.fake("", 0);
  MacosRegistrar reg(f.tool);
  const std::vector<std::string> status = reg.registrationStatus(exe);
  for (const std::string& want :
       {"app bundle: " + bundle, std::string(".lumamap file type: declared by the bundle"),
        std::string("lumatune:// links: declared by the bundle")}) {
    EXPECT_NE(std::ranges::find(status, want), status.end()) << want;
  }
  ASSERT_TRUE(reg.registerHandlers(exe));
  EXPECT_EQ(readFile(f.argsFile), "[-f][" + bundle + "]stdin=");
}

}  // namespace
}  // namespace dth
