// The places of this system that the rule for a page's files judges by:
// the Windows, system and program folders, the Startup folders and the
// toolkit folder, never a page's; the person's Documents, Desktop and
// Downloads folders, where files are written without a question.
#pragma once

#include "control/page/page_path.h"
#include "env/context.h"

// Asked of the system each time (folders move); the toolkit folder only
// with a context.
AxPagePlaces AxSystemPagePlaces(T_CONTEXT* ctx);
