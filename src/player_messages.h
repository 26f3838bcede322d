// What a player reads when a run fails: plain sentences saying what happened and what to do
// next, from one table keyed by each failure's sentinel (or its error number), so that the
// words can be changed in one place, and are shown in the player's language (words.h). The
// terminal keeps the errors' own texts.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace dth {

struct PlayerMessage {
  std::string title;  // a few words: what went wrong
  std::string text;   // what happened, naming the link or file, and what to do next
};

// The player's words for `e`. `target` is the link or file the run was given ("" when none):
// a link is named as it is (shortened), a file by its name without its folder.
PlayerMessage playerMessage(const Error& e, std::string_view target);

}  // namespace dth
