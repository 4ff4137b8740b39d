// The removal's last step: the uninstaller cannot delete its own program
// while it runs, so a hidden command interpreter deletes it once it ended.
#pragma once

#include <cstddef>
#include <string>

namespace setup {

// How often, two seconds apart, the interpreter tries before it gives up:
// an uninstaller on a busy machine may take seconds to end after it asked.
inline constexpr int kSelfDeleteAttempts = 15;

// The longest line the interpreter takes.
inline constexpr std::size_t kInterpreterLineLimit = 8191;

// The parameters for "cmd.exe" that delete program (a short path, so no
// quoting can go wrong) once nothing runs it any more: a delete, then a
// pause of about two seconds while the file is still there, over and over,
// as often as attempts says and the interpreter's line allows.
// Written out rather than as a loop: the interpreters disagree on what a
// loop's body takes in, while both stop paying attention once the file is
// gone.
std::string self_delete_parameters(const std::string& program, int attempts = kSelfDeleteAttempts);

}  // namespace setup
