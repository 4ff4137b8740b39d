/*
 * Checks the command line with which the program deletes its own file after it has ended. The line
 * is cut into its single commands, which are then compared or counted.
 */
#include "setup/self_delete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace setup {
namespace {

// The separator includes its spaces, so the "&" in "2>&1" does not split a command. The rest after
// the last separator is added too.
std::vector<std::string> commands_of(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(" & ", from)) != std::string::npos; from = at + 3)
    out.push_back(line.substr(from, at - from));
  out.push_back(line.substr(from));
  return out;
}

TEST(SelfDelete, DeletesThenWaitsWhileTheProgramIsStillThere) {
  const std::string program = "C:\\PROGRA~1\\TKTEST\\SETUP.EXE";
  const std::string line = self_delete_parameters(program, 3);
  ASSERT_EQ(line.rfind("/c ", 0), 0u);
  const auto commands = commands_of(line.substr(3));
  const std::string del = "del \"" + program + "\" > nul 2>&1";
  // The wait is skipped once the file is gone.
  const std::string pause = "if exist \"" + program + "\" ping -n 3 127.0.0.1 > nul";
  EXPECT_EQ(commands, (std::vector<std::string>{del, pause, del, pause, del}));
}

std::size_t deletes_in(const std::string& line) {
  std::size_t deletes = 0;
  for (const auto& c : commands_of(line.substr(3))) deletes += c.rfind("del ", 0) == 0;
  return deletes;
}

TEST(SelfDelete, AsManyAttemptsAsTheInterpretersLineTakes) {
  const std::string usual = self_delete_parameters("C:\PROGRA~1\TKTEST\SETUP.EXE");
  EXPECT_EQ(deletes_in(usual), static_cast<std::size_t>(kSelfDeleteAttempts));

  const std::string longest = self_delete_parameters(std::string(259, 'A'));
  // The limit covers the interpreter's name as well, so its 8 characters are added before
  // comparing.
  EXPECT_LE(std::string("cmd.exe ").size() + longest.size(), kInterpreterLineLimit);
  EXPECT_GT(deletes_in(longest), 5u);
  EXPECT_LT(deletes_in(longest), static_cast<std::size_t>(kSelfDeleteAttempts));
}

}  // namespace
}  // namespace setup
