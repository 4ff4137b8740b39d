// The one checked way to put a name from outside into a disk path. A
// folder or file name taken from a certificate, a DN, a CN, a PKCS#12 file
// or a CRL address must stay one component below the folder it is added
// to: "cn=a/../../x" must never write outside the store. Ordinary DN texts
// ("cn=Hong()0001,ou=X,o=Alpha,c=KR") pass unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "env/context.h"

namespace tk::media {

// True when the name can be one component: not empty; no "\", "/", ":",
// "*", "?", '"', "<", ">", "|" or control character; no ".."; no trailing
// "." or blank; not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// also with an extension, in any case).
bool is_safe_path_component(std::string_view name);

// A folder path grown one part at a time, refusing unsafe parts from
// outside and anything that would not fit a T_MEDIA_PATH_SIZE output.
class PathBuilder {
 public:
  explicit PathBuilder(std::string_view root) : text_(root) {}
  // Appends "\" and a name the toolkit owns (a store-folder name, "USER");
  // an empty part adds nothing.
  void add(std::string_view part);
  // The same for a name from outside; an unsafe one fails the builder.
  void add_checked(std::string_view part);
  // Appends text as it is (a trailing "\").
  void append(std::string_view text) { text_ += text; }
  // 0, or 40001 when a part was refused or the path is too long.
  int status() const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool refused_ = false;
};

}  // namespace tk::media

// 0 when the name can be one path component (as above), else 40001;
// stored.
int T_CheckPathComponent(T_CONTEXT* ctx, const char* name);

// folder + "\" + name into out (size bytes), for names from outside (a
// CRL file named after its issuer, a root-CA file, a PKCS#12 import). The
// "\" is left out when the folder already ends in one. 0; 40001 (stored)
// for a missing argument or folder, an unsafe name or a result that does not fit.
int T_JoinPathComponent(T_CONTEXT* ctx, const char* folder, const char* name, char* out,
                        std::size_t size);
