/*
 * Turns a source path into the path of its signature file, and a signature path back into a
 * content path, by text alone; no file is opened or checked. Both functions take backslash and
 * slash as separators.
 */
#include "control/cms/signature_path.h"

#include <cctype>

namespace {

constexpr char kSuffix[] = ".sig";
constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;

bool ends_with_suffix(const std::string& path) {
  // The subtraction wraps for a path shorter than the suffix, so AxContentFileFor must test the
  // length before calling this.
  const std::size_t cut = path.size() - kSuffixLength;
  for (std::size_t i = 0; i < kSuffixLength; ++i)
    if (std::tolower(static_cast<unsigned char>(path[cut + i])) != kSuffix[i]) return false;
  return true;
}

std::size_t name_start(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string AxSignatureFileFor(const std::string& source, const std::string& saveFolder) {
  if (saveFolder.empty()) return source + kSuffix;
  std::string out = saveFolder;
  if (out.back() != '\\' && out.back() != '/') out += '\\';
  return out + source.substr(name_start(source)) + kSuffix;
}

std::optional<std::string> AxContentFileFor(const std::string& signature,
                                            const std::string& savePath) {
  if (!savePath.empty()) return savePath;
  const std::size_t start = name_start(signature);
  const std::size_t nameLength = signature.size() - start;
  // A name that is nothing but the suffix would leave no content name: for "C:\a\.sig" start is 5
  // and nameLength 4, so it is refused.
  if (nameLength <= kSuffixLength) return std::nullopt;
  if (!ends_with_suffix(signature)) return std::nullopt;
  return signature.substr(0, signature.size() - kSuffixLength);
}
