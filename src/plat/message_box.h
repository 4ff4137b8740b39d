// Message boxes without an owner window, as the toolkit's lower layers show
// them (the log when no log file is open). Tests install a handler to see
// what would have been shown.
#pragma once

#include <string_view>

namespace plat {

enum class BoxIcon { error, warning, information, none };

// Text and caption are in the system code page.
using MessageBoxHandler = void (*)(std::string_view text, std::string_view caption, BoxIcon icon);

// Shows the box and waits until it is closed (POSIX: writes it to stderr).
void show_message_box(std::string_view text, std::string_view caption, BoxIcon icon);

// Replaces what shows the boxes; nullptr restores the system's.
void set_message_box_handler(MessageBoxHandler handler);

}  // namespace plat
