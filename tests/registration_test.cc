#include "registration.h"

#include <gtest/gtest.h>

#include "cli.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::MemStream;

class FakeRegistrar : public Registrar {
 public:
  Status answer;
  std::vector<std::string> calls;

  Status registerHandlers(const std::string& exe) override {
    calls.push_back("register " + exe);
    return answer;
  }
  Status unregisterHandlers(const std::string& exe) override {
    calls.push_back("unregister " + exe);
    return answer;
  }
  std::vector<std::string> registrationStatus(const Result<std::string>&) override { return {}; }
};

struct ActionCase {
  const char* name;
  Status (*action)(App&);
  const char* call;
  const char* confirmation;
};

const ActionCase actions[] = {
    {"register", registerAction, "register /Users/a/bin/helper",
     "Registered .lumamap files and lumatune:// links for this user.\n"},
    {"unregister", unregisterAction, "unregister /Users/a/bin/helper",
     "Removed the .lumamap and lumatune:// registrations.\n"},
};

TEST(RegisterActionTest, ConfirmsOnlyOnSuccess) {
  for (const ActionCase& c : actions) {
    SCOPED_TRACE(c.name);
    for (bool ok : {true, false}) {
      MemStream out, err;
      FakeRegistrar reg;
      if (!ok) reg.answer = failure("lsregister: exit status 1: no");
      App app;
      app.out = out.file();
      app.err = err.file();
      app.startup = {"./helper", std::string("/Users/a/bin")};
      app.registrar = &reg;

      Status s = c.action(app);
      EXPECT_EQ(reg.calls, std::vector<std::string>{c.call});
      if (ok) {
        EXPECT_TRUE(s);
        EXPECT_EQ(out.text(), c.confirmation);
      } else {
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().message(), "lsregister: exit status 1: no");
        EXPECT_EQ(out.text(), "");
      }
      EXPECT_EQ(err.text(), "");  // the dispatch reports errors, not the action
    }
  }
}

TEST(RegisterActionTest, NoExecutablePathMeansTheRegistrarIsNotAsked) {
  for (const ActionCase& c : actions) {
    SCOPED_TRACE(c.name);
    MemStream out;
    FakeRegistrar reg;
    App app;
    app.out = out.file();
    app.startup = {"", std::string("/")};
    app.registrar = &reg;
    Status s = c.action(app);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "cannot find executable path");
    EXPECT_TRUE(reg.calls.empty());
    EXPECT_EQ(out.text(), "");
  }
}

TEST(RegisterActionTest, DispatchTurnsAFailureIntoExitCodeOne) {
  MemStream out, err;
  FakeRegistrar reg;
  reg.answer = failure("run --register from inside Dovrik Tessark Helper.app (the app bundle "
                       "carries the file type and the URL scheme)");
  App app;
  app.out = out.file();
  app.err = err.file();
  app.startup = {"/usr/local/bin/dovrik-tessark-helper", std::string("/")};
  app.registrar = &reg;
  app.hasConsole = [] { return true; };
  EXPECT_EQ(run({"--register"}, app), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "Dovrik Tessark Helper: run --register from inside Dovrik Tessark "
                        "Helper.app (the app bundle carries the file type and the URL scheme)\n");

  reg.answer = {};
  EXPECT_EQ(run({"--unregister"}, app), 0);
  EXPECT_EQ(out.text(), "Removed the .lumamap and lumatune:// registrations.\n");
}

}  // namespace
}  // namespace dth
