// Running the command-line peers (ldapsearch, openssl, the Python scripts)
// from the native tests.
#pragma once

#include <string>
#include <vector>

namespace peers_test {

struct CommandResult {
  int status = -1;     // exit status, -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs the program with the arguments (no shell is involved in their
// meaning: each is quoted).
CommandResult run(const std::vector<std::string>& argv);

}  // namespace peers_test
