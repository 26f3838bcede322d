/*
 * Checks the register and unregister actions apart from any real system, using a registrar that
 * records its calls. An action works out the executable's path from the App's startup data, hands
 * it to the registrar, and prints a confirmation if that succeeds. Errors travel back as a Status,
 * and run turns them into a message and an exit code.
 */
#include "registration.h"

#include <gtest/gtest.h>

#include "cli.h"
#include "support/test_app.h"
#include "support/test_support.h"

namespace dth {
namespace {

using support::MemStream;

// Notes each request as text and returns the preset answer, which is success unless a test changes
// it.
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
  // A plain function pointer lets both actions go through the same checks.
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
      support::TestApp t;
      FakeRegistrar reg;
      if (!ok) reg.answer = failure("lsregister: exit status 1: no");
      App& app = t.app;
      // The relative name is joined to the working folder and tidied: ./helper in /Users/a/bin
      // gives /Users/a/bin/helper.
      app.startup = {"./helper", std::string("/Users/a/bin")};
      app.registrar = &reg;

      Status s = c.action(app);
      EXPECT_EQ(reg.calls, std::vector<std::string>{c.call});
      if (ok) {
        EXPECT_TRUE(s);
        EXPECT_EQ(t.out.text(), c.confirmation);
      } else {
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().message(), "lsregister: exit status 1: no");
        EXPECT_EQ(t.out.text(), "");
      }
      EXPECT_EQ(t.err.text(), "");  // the dispatch reports errors, not the action
    }
  }
}

TEST(RegisterActionTest, NoExecutablePathMeansTheRegistrarIsNotAsked) {
  for (const ActionCase& c : actions) {
    SCOPED_TRACE(c.name);
    support::TestApp t;
    FakeRegistrar reg;
    App& app = t.app;
    // An empty program name must be an error; joined to the folder, it would pass for a path.
    app.startup = {"", std::string("/")};
    app.registrar = &reg;
    Status s = c.action(app);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "cannot find executable path");
    EXPECT_TRUE(reg.calls.empty());
    EXPECT_EQ(t.out.text(), "");
  }
}

TEST(RegisterActionTest, DispatchTurnsAFailureIntoExitCodeOne) {
  support::TestApp t;
  FakeRegistrar reg;
  reg.answer = failure(
      "run --register from inside Dovrik Tessark Helper.app (the app bundle "
      "carries the file type and the URL scheme)");
  App& app = t.app;
  app.startup = {"/usr/local/bin/dovrik-tessark-helper", std::string("/")};
  app.registrar = &reg;
  // The message gets the program's name in front and a line feed at the end.
  EXPECT_EQ(run({"--register"}, app), 1);
  EXPECT_EQ(t.out.text(), "");
  EXPECT_EQ(t.err.text(),
            "Dovrik Tessark Helper: run --register from inside Dovrik Tessark "
            "Helper.app (the app bundle carries the file type and the URL scheme)\n");

  // An empty Status is success again. Nothing was printed to the output before, so the text below
  // is that of this second run alone.
  reg.answer = {};
  EXPECT_EQ(run({"--unregister"}, app), 0);
  EXPECT_EQ(t.out.text(), "Removed the .lumamap and lumatune:// registrations.\n");
}

}  // namespace
}  // namespace dth
