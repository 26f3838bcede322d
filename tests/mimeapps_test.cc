/*
 * Pins how addHandler and removeHandler rewrite the text of a mimeapps list, whole text in and
 * whole text out. The helpers add and remove bind one handler, kHelper, so a test reads as a
 * chain: add, add again with no change, remove, compare with the start. The first three tests want
 * the exact original bytes back. The last two begin with lists edited after registration or
 * already naming the handler, and spell out the result.
 */
#include "mimeapps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/mimeapps_texts.h"

namespace dth {
namespace {

using support::kForeign;
using support::kFresh;
using ::testing::HasSubstr;

// Must stay above kHelper, whose initializer reads it: objects in one file are initialized in the
// order of their definitions. Some expected texts spell this name out and have to change with it.
const std::string ours = "dovrik-tessark-helper.desktop";
const Handler kHelper{ours, {"x-scheme-handler/lumatune", "application/x-lumamap"}};

std::string add(std::string_view text) { return addHandler(text, kHelper); }
std::string remove(std::string_view text) { return removeHandler(text, kHelper); }

TEST(MimeappsTest, AFreshListAndBackToNothing) {
  EXPECT_EQ(add(""), kFresh);
  EXPECT_EQ(add(kFresh), kFresh);
  EXPECT_EQ(remove(kFresh), "");
}

TEST(MimeappsTest, OtherHandlersStayAndComeBackExactly) {
  const std::string added = add(kForeign);
  // A type already listed gets the handler in front of its value, with the spacing around "="
  // kept. A missing one gets a new line at the end of its group, before the blank line: without a
  // final semicolon under Default Applications, with one under Added Associations.
  EXPECT_EQ(added,
            "# kept as it is\n"
            "[Default Applications]\n"
            "text/html=firefox.desktop\n"
            "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop;other.desktop\n"
            "application/x-lumamap=dovrik-tessark-helper.desktop\n"
            "\n"
            "[Added Associations]\n"
            "application/x-lumamap = dovrik-tessark-helper.desktop;other.desktop;archive.desktop;\n"
            "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop;\n"
            "\n"
            "[Removed Associations]\n"
            "image/png=viewer.desktop;\n");
  EXPECT_EQ(add(added), added);  // registering twice changes nothing more
  EXPECT_EQ(remove(added), kForeign);
  EXPECT_EQ(remove(kForeign), kForeign);

  const std::string originals[] = {
      "[Default Applications]\ntext/html=firefox.desktop\n",
      "[Added Associations]\n\n\n[Default "
      "Applications]\n\nx-scheme-handler/lumatune=a.desktop;\n\n",
      "key outside a group\n[Default Applications]\r\ntext/html=x.desktop\r\n",
  };
  for (const std::string& o : originals) {
    const std::string a = add(o);
    EXPECT_THAT(a, HasSubstr("x-scheme-handler/lumatune=" + ours)) << o;
    EXPECT_EQ(add(a), a) << o;
    EXPECT_EQ(remove(a), o) << o;
  }
}

// Registering then unregistering gives back every byte of a list that names no other
// version of this handler, whatever its shape.
TEST(MimeappsTest, RoundTripGivesBackEveryByte) {
  // remove is given only the text, so whatever it needs to undo add must be readable there. These
  // shapes are where a byte is easily lost: no final line feed, CRLF, a value of only a space or
  // semicolon, the same group twice.
  const std::string lists[] = {
      "",
      "\n",
      "[Default Applications]\ntext/html=firefox.desktop\n\n",  // a trailing blank line
      "[Default Applications]\n",                               // an empty group at the end
      "[Default Applications]\n\n[Added Associations]\n",
      "[Added Associations]\ntext/x=a.desktop;\n[Default Applications]\n",
      "[Default Applications]\nx-scheme-handler/lumatune=\n",  // a user's empty line
      "[Added Associations]\nx-scheme-handler/lumatune=\napplication/x-lumamap= \n",
      "[Added Associations]\nx-scheme-handler/lumatune=;\n",
      "[Default Applications]\ntext/html=firefox.desktop",  // no final line feed
      "# only a comment",
      "[Default Applications]\r\nx-scheme-handler/lumatune=a.desktop\r\n",
      "[Default Applications]\n[Removed Associations]\nimage/png=v.desktop;\n",
      "[Default Applications]\nx-scheme-handler/lumatune=a.desktop\n"
      "[Default Applications]\nx-scheme-handler/lumatune=b.desktop;\n",
  };
  for (const std::string& list : lists) {
    const std::string added = add(list);
    EXPECT_THAT(added, HasSubstr("x-scheme-handler/lumatune=" + ours)) << list;
    EXPECT_THAT(added, HasSubstr("application/x-lumamap=" + ours)) << list;
    EXPECT_EQ(add(added), added) << list;
    EXPECT_EQ(remove(added), list) << list;
    EXPECT_EQ(remove(list), list) << list;
  }
  // An empty group at the end is left alone: the lines go into a group of their own.
  EXPECT_EQ(add("[Default Applications]\n"), "[Default Applications]\n\n" + kFresh);
  // The user's empty value becomes the name plus a semicolon, while the line add creates below it
  // has none. The two stay distinct in the text, and the round trip above wants the empty line
  // back.
  EXPECT_EQ(add("[Default Applications]\nx-scheme-handler/lumatune=\n"),
            "[Default Applications]\nx-scheme-handler/lumatune=" + ours +
                ";\napplication/x-lumamap=" + ours +
                "\n\n[Added Associations]\nx-scheme-handler/lumatune=" + ours +
                ";\napplication/x-lumamap=" + ours + ";\n");
}

TEST(MimeappsTest, AnotherHandlerAfterRegistrationStays) {
  std::string a = add(kForeign);
  // Another program makes itself the default while this one is registered.
  const std::string was = "x-scheme-handler/lumatune=dovrik-tessark-helper.desktop;other.desktop\n";
  // If the line were not found, replace would throw and fail the test, so the edit cannot silently
  // do nothing.
  a.replace(
      a.find(was), was.size(),
      "x-scheme-handler/lumatune=later.desktop;dovrik-tessark-helper.desktop;other.desktop;\n");
  EXPECT_THAT(remove(a), HasSubstr("\nx-scheme-handler/lumatune=later.desktop;other.desktop;\n"));
  EXPECT_THAT(remove(a), ::testing::Not(HasSubstr(ours)));

  // Listed but not first: it moves to the front, and the rest keeps its order.
  EXPECT_EQ(
      add("[Default Applications]\nx-scheme-handler/lumatune=a.desktop;" + ours + ";b.desktop\n"),
      "[Default Applications]\nx-scheme-handler/lumatune=" + ours +
          ";a.desktop;b.desktop\napplication/x-lumamap=" + ours +
          "\n\n[Added Associations]\nx-scheme-handler/lumatune=" + ours +
          ";\napplication/x-lumamap=" + ours + ";\n");
}

TEST(MimeappsTest, ARemovedAssociationIsLifted) {
  // Three outcomes: a line naming only this handler goes entirely, a shared line loses just this
  // name, and text/plain stays because kHelper does not list that type.
  const std::string removed =
      "[Removed Associations]\n"
      "application/x-lumamap=dovrik-tessark-helper.desktop;\n"
      "x-scheme-handler/lumatune=foo.desktop;dovrik-tessark-helper.desktop;\n"
      "text/plain=dovrik-tessark-helper.desktop;\n";
  EXPECT_EQ(add(removed),
            "[Removed Associations]\n"
            "x-scheme-handler/lumatune=foo.desktop;\n"
            "text/plain=dovrik-tessark-helper.desktop;\n\n" +
                kFresh);
}

}  // namespace
}  // namespace dth
