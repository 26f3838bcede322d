/*
 * Pins the title and text playerMessage makes from an error and the target the player opened. The
 * kind of error has to be recognized beneath the detail wrapped around it, and that detail stays
 * out of the text for the known kinds. A failed save is worded further by its error number.
 */
#include "player_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "choose.h"
#include "deliver.h"
#include "inbox.h"
#include "target.h"

namespace dth {
namespace {

// One case per failure a player can meet: the window's words, naming the link or file.
TEST(PlayerMessageTest, EachFailureInPlainWords) {
  // The wrapped text is the same for each save failure, so the differing reasons and advice can
  // only come from errnum. Zero, which names no cause, gets the general wording that points to the
  // details.
  auto inbox = [](int errnum) {
    return Error::wrap(Error(kErrInboxWrite), "write /g/inbox/1.req: x").withErrnum(errnum);
  };
  struct Case {
    Error error;
    std::string target, title, text;
  } cases[] = {
      {Error::wrap(kErrNotLink, ": \"abc\" is not a set id"), "lumatune://install/abc",
       "This is not a beatmap link",
       "\u201Clumatune://install/abc\u201D is not a Lumatune install link. Go back to the "
       "beatmap's page and click Install again."},
      {Error::wrap(kErrNotPackage, ": it is not a zip archive"), "/home/a/Downloads/Song.lumamap",
       "This file is not a beatmap",
       "\u201CSong.lumamap\u201D is not a Lumatune beatmap, or it was not downloaded completely. "
       "Download it again, then open the new file."},
      {Error::wrap(Error(kErrFileGone), "lstat /d/Camellia - Ghost (Extra).lumamap: no such file"),
       "/d/Camellia - Ghost (Extra).lumamap", "The file is gone",
       "\u201CCamellia - Ghost (Extra).lumamap\u201D is no longer there: it may have been moved "
       "or deleted. Download the beatmap again, then open the new file."},
      {Error::wrap(kErrNoInstance, ".\nInstall the mod, or pass --instance <game folder>."),
       "lumatune://install/4", "No game has Lumatune",
       "None of your Minecraft games has the Lumatune mod. Add Lumatune to a game in your "
       "launcher, start that game once, then click Install again."},
      {inbox(ENOSPC), "lumatune://install/456", "The beatmap could not be saved",
       "Beatmap 456 could not be saved into the game: the disk is full. Free some space, then "
       "try again."},
      {inbox(EACCES), "/d/Song.lumamap", "The beatmap could not be saved",
       "Song could not be saved into the game: you are not allowed to write in the game's "
       "folder. Check who owns the game's folder, then try again."},
      {inbox(EROFS), "lumatune://install/7", "The beatmap could not be saved",
       "Beatmap 7 could not be saved into the game: the disk is read-only. Check the game's "
       "folder in your launcher."},
      {inbox(0), "lumatune://install/7", "The beatmap could not be saved",
       "Beatmap 7 could not be saved into the game: something on the disk stopped it. Try "
       "again; if it keeps failing, the details say why."},
      // Anything else: its own text as a sentence.
      {Error("give one link or one file at a time"), "", "Something went wrong",
       "Give one link or one file at a time."},
  };
  for (const Case& c : cases) {
    const PlayerMessage m = playerMessage(c.error, c.target);
    EXPECT_EQ(m.title, c.title) << c.error.message();
    EXPECT_EQ(m.text, c.text) << c.error.message();
  }
  // A long link is shortened rather than filling the window.
  const std::string link = "https://example.org/" + std::string(200, 'a');
  // The link alone is 220 characters, so it cannot pass uncut. The limit covers the whole text in
  // bytes: the sentence from the first case takes 93 of them, with three for each curly quote in
  // UTF-8, which leaves at most 106 for the link.
  EXPECT_LT(playerMessage(Error(kErrNotLink), link).text.size(), 200u);
}

}  // namespace
}  // namespace dth
