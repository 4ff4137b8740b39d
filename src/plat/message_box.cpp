/*
 * Forwards each box to one process-wide handler pointer, or to the platform's own box while that
 * pointer is null; no lock guards it.
 */
#include "plat/message_box.h"

namespace plat {

void system_message_box(std::string_view text, std::string_view caption,
                        BoxIcon icon);  // one per platform

namespace {
MessageBoxHandler g_handler = nullptr;
}  // namespace

void show_message_box(std::string_view text, std::string_view caption, BoxIcon icon) {
  (g_handler != nullptr ? g_handler : system_message_box)(text, caption, icon);
}

void set_message_box_handler(MessageBoxHandler handler) { g_handler = handler; }

}  // namespace plat
