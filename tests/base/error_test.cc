#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace dth {
namespace {

// A sentinel of a layer above, as target.h declares one.
const Sentinel kErrNotLinkLike{"not a lumatune link and not a .lumamap file"};

Status wrapsTwice() {
  Error inner = Error::wrap(kErrNotLinkLike, ": malformed link");
  return failure(Error::wrapAfter("outer: ", Error::wrapAfter("middle: ", inner)));
}

Result<int> passesOn() {
  TRY(wrapsTwice());
  return 1;
}

TEST(ErrorTest, SentinelsAreRecognisedThroughWrapping) {
  struct Case {
    Error e;
    const Sentinel* is;
    std::string message;
  };
  const Case cases[] = {
      {kErrCancelled, &kErrCancelled, "cancelled"},
      {kErrNotPackage, &kErrNotPackage, "not a Lumatune beatmap package"},
      {Error::wrap(kErrNotPackage, ": the file is empty"), &kErrNotPackage,
       "not a Lumatune beatmap package: the file is empty"},
      {Error::wrapAfter("could not show the instance chooser: ", kErrCancelled), &kErrCancelled,
       "could not show the instance chooser: cancelled"},
      {passesOn().error(), &kErrNotLinkLike,
       "outer: middle: not a lumatune link and not a .lumamap file: malformed link"},
      {Error("cancelled"), nullptr, "cancelled"},  // same text, not the sentinel
      {sysError("lstat", "/x/a.lumamap", ENOENT), nullptr,
       "lstat /x/a.lumamap: no such file or directory"},
      {sysError("mkdir", "/a/b", ENOTDIR), nullptr, "mkdir /a/b: not a directory"},
      // A path with control characters reaches the terminal only quoted.
      {sysError("lstat", "/x/\x1b[2J.lumamap", ENOENT), nullptr,
       "lstat \"/x/\\u001b[2J.lumamap\": no such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.message(), c.message);
    for (const Sentinel* s : {&kErrCancelled, &kErrNotPackage, &kErrNotLinkLike}) {
      EXPECT_EQ(c.e.is(*s), s == c.is) << c.message << " vs " << s->text;
    }
  }
}

TEST(ErrorTest, FactsSurviveWrapping) {
  Error e =
      Error::wrapAfter("could not save: ", Error::wrap(sysError("open", "/a", EACCES), " (x)"));
  EXPECT_EQ(e.message(), "could not save: open /a: permission denied (x)");
  EXPECT_EQ(e.errnum(), EACCES);
  EXPECT_FALSE(e.child());
  Error child = Error::wrapAfter("zenity: ", Error("exit status 1").withChild({1, 0}));
  ASSERT_TRUE(child.child());
  EXPECT_EQ(child.child()->exitStatus, 1);
  EXPECT_EQ(child.errnum(), 0);
}

}  // namespace
}  // namespace dth
