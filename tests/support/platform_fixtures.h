// Platform triples and search roots for the discovery and settings tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "instances.h"

namespace dth::support {

// An environment lookup that knows only `vars`.
inline EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
}

// "launcher|path|mode" per root, so a whole table compares in one assertion.
inline std::vector<std::string> describe(const std::vector<SearchRoot>& roots) {
  std::vector<std::string> out;
  for (const SearchRoot& r : roots) {
    out.push_back(r.launcher + "|" + r.path + "|" +
                  (r.mode == RootMode::GameDir ? "game" : "instances"));
  }
  return out;
}

}  // namespace dth::support
