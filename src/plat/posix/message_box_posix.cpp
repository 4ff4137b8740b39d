#include <cstdio>

#include "plat/message_box.h"

namespace plat {

// No desktop to show a box on: the text goes to the standard error.
void system_message_box(std::string_view text, std::string_view caption, BoxIcon) {
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace plat
