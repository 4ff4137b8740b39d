// The file names of the file-signing pair: the signature file made for a
// source file, and the content file a signature file is opened into.
#pragma once

#include <optional>
#include <string>

// The folder (a "\" is put between when it lacks one) or, without a
// folder, the source's own folder; then the source's file name and ".sig".
std::string AxSignatureFileFor(const std::string& source, const std::string& saveFolder);
// The save path when given; else the signature path with a final ".sig"
// (any letter case) taken off its file name. Nothing when neither applies:
// the content must never overwrite its own signature file.
std::optional<std::string> AxContentFileFor(const std::string& signature,
                                            const std::string& savePath);
