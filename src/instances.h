// Which game folders under the search roots hold the mod, and how they are shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "roots.h"

namespace dth {

// One game folder that holds the mod.
struct Instance {
  std::string name;
  std::string launcher;  // "" for known folders and for --instance
  std::string dir;       // absolute, cleaned
  bool remembered = false;
  // The launcher whose place holds dir, remembered or not: a remembered folder takes the
  // first search root that reaches it too. "" for --instance and a folder in no such place.
  std::string placeLauncher = {};

  // name, then " (launcher)" unless launcher is "".
  std::string label() const;
  // label() for a terminal: a name or launcher that holds anything not printable (an escape
  // sequence, a line feed, bytes that are not UTF-8) in its quoted form.
  std::string displayLabel() const;
};

// Instances under the roots and the known folders, remembered first, then by name. A folder
// is listed once, under the first spelling it is reached by, whatever the others (letter
// case, composed or decomposed letters, links on the way): folders are told apart by device
// and file number. Reports nothing: what cannot be read is passed over.
std::vector<Instance> discover(const std::vector<SearchRoot>& roots,
                               const std::vector<std::string>& known);
// discover's order: remembered first, then by name under simple case folding compared
// byte-wise, then by dir byte-wise. A strict weak order, so sorting with it is safe.
bool instanceBefore(const Instance& a, const Instance& b);
// Stable sort by instanceBefore, folding each name once.
void sortInstances(std::vector<Instance>& list);
// Whether dir/mods holds an entry named luma_tune-*.jar (any case) that is not a folder.
bool hasMod(const std::string& dir);
// The base name, or the parent's for a folder named .minecraft or minecraft.
std::string instanceName(const std::string& dir);
// The folder a launcher keeps an instance's own files in: the parent of a game folder named
// .minecraft or minecraft, else the game folder itself.
std::string instanceFolder(const std::string& dir);
// The name the player knows a game folder by: the one its launcher's files give it
// (readInstanceName of its instanceFolder), else instanceName. Reads a few small files.
std::string gameName(const std::string& dir);

}  // namespace dth
