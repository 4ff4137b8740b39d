/*
 * Runs a program through the shell with each argument quoted, and gathers its output and exit
 * status.
 */
#include "command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace peers_test {

namespace {

std::string quoted(const std::string& arg) {
  std::string out = "'";
  // A quote inside the argument closes the string, adds an escaped quote and reopens it: a'b
  // becomes 'a'\''b'.
  for (char c : arg) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

CommandResult run(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) line += quoted(a) + " ";
  line += "2>&1";
  CommandResult result;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    result.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  // A program ended by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace peers_test
