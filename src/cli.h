// The command line: parsing, dispatch, exit codes and the one error report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "base/error.h"

namespace dth {

// The options, or "--instance needs a directory", "unknown option \"X\" (try --help)",
// "give one link or one file at a time".
Result<Options> parseArgs(const std::vector<std::string>& args);

// Runs one command line; returns the exit code (0, 1 or 2).
int run(const std::vector<std::string>& args, App& app);

// The one error report: "Dovrik Tessark Helper: " and the message on the error stream,
// then, without a console, the player's words for it (playerMessage, naming `target`, the
// link or file of the run) in the alert, with the message as the details.
void fail(App& app, const Error& e, std::string_view target = {});

extern const char* const kUsageText;

}  // namespace dth
