// The review-log lines of the toolkit start: "<step> 실패" and "<step> 성공"
// (code page 949).
#pragma once

#include "foundation/text/log.h"

#define TK_LOG_STEP_FAILED(ctx, step) \
  T_LogError((ctx), T_LOG_REVIEW, __FILE__, __LINE__, "%s \xbd\xc7\xc6\xd0", (step))
#define TK_LOG_STEP_DONE(ctx, step) \
  T_LogError((ctx), T_LOG_REVIEW, __FILE__, __LINE__, "%s \xbc\xba\xb0\xf8", (step))
