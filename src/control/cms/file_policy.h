// Which file paths a page may have the control read or write. Opening the
// named file is what the file operations are for, so ordinary paths pass;
// the ones that reach something other than a plain file in a user's
// folders do not: device names, UNC and device-namespace paths, alternate
// data streams, and anything inside the Windows or system folder.
#pragma once

#include <string>

// True when the page may have the control open the path. The Windows and
// system folders are given as toolkit paths ("C:\Windows"); empty ones are
// not checked.
bool AxFilePathAllowed(const char* path, const std::string& windowsDir,
                       const std::string& systemDir);
// The same against the system's own folders.
bool AxFilePathAllowed(const char* path);
