/*
 * Builds one command line as text: a first delete, then pause-and-delete pairs until the attempts
 * are used up or the next pair would pass the limit.
 */
#include "setup/self_delete.h"

namespace setup {

std::string self_delete_parameters(const std::string& program, int attempts) {
  const std::string quoted = "\"" + program + "\"";
  const std::string try_once = "del " + quoted + " > nul 2>&1";
  const std::string pause = "if exist " + quoted + " ping -n 3 127.0.0.1 > nul";
  const std::string again = " & " + pause + " & " + try_once;
  std::string parameters = "/c " + try_once;
  // Starts at 1 because the first delete is already in.
  for (int i = 1; i < attempts; ++i) {
    // "cmd.exe /c " comes before them on the interpreter's line.
    if (11 + parameters.size() + again.size() > kInterpreterLineLimit) break;
    parameters += again;
  }
  return parameters;
}

}  // namespace setup
