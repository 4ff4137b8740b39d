// The questions the user answers before a page's own certificate or key
// reaches a file, or before the VID random value leaves the control: a page
// could otherwise read any file out through an envelope to its own key,
// write any bytes anywhere, or collect what finds a resident number.
#pragma once

#include <string>

// The question before a file is read or written with a certificate or key
// the page supplied: the certificate's subject and the files.
std::string AxFileConsentText(const std::string& certDn, const std::string& readFile,
                              const std::string& writeFile);
// Asks it (OK and cancel, question icon): true only for OK.
bool AxAskFileConsent(const std::string& certDn, const char* readFile, const char* writeFile,
                      bool decrypting);
// Asks before R goes to the page: true only for OK.
bool AxAskRandomRelease();
