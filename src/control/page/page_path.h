// The one rule for every file a page names, read or written. The name is
// first brought into the one form Windows itself would open, so that the
// decision is taken on the file that is opened and not on the spelling a
// page chose; then the form is judged against the places of the system:
// some are never a page's to name, the person's own document folders take
// written files without a question, and any other place needs the person's
// yes in a dialog that shows the full path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The full form "X:\dir\name" of a path a page named: separators made "\"
// and runs of them one, "." and ".." resolved, trailing dots and spaces
// dropped from every component (Windows opens "C:\windows.\x" in
// "C:\windows"). nullopt for anything but a plain absolute file path: a
// relative or drive-relative name, UNC and device namespaces ("\\" and "//"
// in front), an alternate data stream (":" past the drive), a device name in
// any component ("nul", "COM1.txt", "con .log"), a short 8.3 alias ("~" and a
// digit in a component: it names a file whose real name the page hides), a
// reserved or control character, a component of dots alone, ".." above the
// root, and a full form longer than 259 bytes. Text is in code page 949;
// its trail bytes are never taken for separators or letters.
std::optional<std::string> AxNormalisePagePath(std::string_view path);

// The places a decision needs, as full forms (entries that do not
// normalise are ignored).
struct AxPagePlaces {
  // Never a page's, whatever the person says: the Windows and system
  // folders, the program folders, the toolkit folder with its INI files,
  // the Startup folders.
  std::vector<std::string> forbidden;
  // The person's document folders: files written there need no question.
  std::vector<std::string> allowed;
};

enum class AxPathVerdict {
  refused,  // the operation ends without touching the file
  allowed,  // may be written without a question (reads always ask)
  ask,      // the person's yes in a dialog showing the full form
};

// The verdict on a full form: refused inside a forbidden place or inside
// any folder named "NPKI" or "GPKI" (the certificate stores, on every
// drive); allowed inside an allowed place; ask elsewhere. Folder names are
// compared without regard to the case of their ASCII letters.
AxPathVerdict AxJudgePagePath(const std::string& full, const AxPagePlaces& places);
