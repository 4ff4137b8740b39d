// Pieces that the log's writers share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "env/context.h"
#include "foundation/text/log.h"

namespace tk::log {

// True when the context has an environment whose mask holds the level.
bool enabled(const T_CONTEXT* ctx, uint32_t level);

// The folder "LOG" of the toolkit folder, made when missing (a folder that
// cannot be made is not reported: writing into it fails later).
std::string make_log_folder(const T_CONTEXT* ctx);

// The caption of the box that shows a trace or hex dump at the level.
const char* trace_caption(uint32_t level);

// Turns every line end into CR LF and hands the text to the sink.
void deliver(T_ENV* env, uint32_t level, const char* caption, plat::BoxIcon icon,
             std::string_view text);

}  // namespace tk::log
