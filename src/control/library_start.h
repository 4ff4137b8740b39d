// The toolkit start and stop of the control library, and the process-wide
// state they own. The start runs once per process, on the first method
// call rather than while the library loads: it reads files, may load
// libraries and may show a message box, none of which belongs under the
// loader lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "env/context.h"

// Starts the toolkit for the control: a new context, the installation
// folder, T_MVEInit, the configuration-file check, the public-CA flag, the
// folder names and the certificate folders' attributes. 0; -1 with no
// context kept and no box shown (the calling operation reports -2).
int AxMOVRAInit();
// Stops the toolkit and frees the context (the second instance is dropped
// first). Always 0.
int AxMOVRATerm();
// Runs AxMOVRAInit the first time it is called in the process; the context,
// or null when that start failed.
T_CONTEXT* AxStartOnce();

// The toolkit context; null before the start, after a failed one and after
// the stop.
T_CONTEXT* AxToolkitContext();
// "Travo\TravoMOVRA-SelvaneUniv" after a successful start, else null.
const char* AxProductFolderName();

// The value of the first line "key=value" of "AxMOVRA.ini" (blanks after
// the "=" and at its end removed); nullopt without a context, file or line.
std::optional<std::string> AxConfigLine(std::string_view key);

// Whether the configuration asks for the elevated second instance ("1" in
// the line "Elevation=" of "AxMOVRA.ini"); off by default and without a
// context.
bool AxElevationWanted();

// Who forgets the second instance when the toolkit stops (the COM layer
// holds it); nullptr for nobody.
using AxSecondInstanceDropper = void (*)();
void AxSetSecondInstanceDropper(AxSecondInstanceDropper dropper);
