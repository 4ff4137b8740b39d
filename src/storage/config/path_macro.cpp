/*
 * Replaces path macros with drive letters, system folders and environment values. Both public
 * functions check their context and hand over to expand_to, which validates the text, runs expand
 * and copies the result into a toolkit block. expand works on a list of pieces: expand_first
 * splits a literal piece around one macro, and Expansion supplies the value, which is joined in at
 * the end without being searched.
 */
#include "storage/config/path_macro.h"

#include <array>
#include <string>
#include <vector>

#include "env/result.h"
#include "foundation/text/files.h"
#include "foundation/text/strings.h"
#include "plat/path.h"
#include "plat/system.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"

namespace {

enum class Macro { program_files, system_drive, floppy, system_root, system_dir, profile, x86 };

struct MacroName {
  const char* name;
  Macro macro;
};

// Searched in this order; the first one found anywhere is replaced first.
constexpr std::array<MacroName, 7> kMacros = {{
    {"%PROGRAMFILES%", Macro::program_files},
    {"%SYSTEMDRIVE%", Macro::system_drive},
    {"%FLOPPYDRIVE%", Macro::floppy},
    {"%SYSTEMROOT%", Macro::system_root},
    {"%SYSTEMDIRECTORY%", Macro::system_dir},
    {"%USERPROFILE%", Macro::profile},
    {"%PROGRAMFILES(X86)%", Macro::x86},
}};

std::string drive_of(char letter) { return letter == 0 ? std::string() : std::string{letter, ':'}; }

// The drive is the first character of the Windows folder: "D:\Windows" gives 'D', so the program
// files macro becomes "D:\Program Files". Without a folder the result is '\0', and both macros
// built on it expand to nothing.
char windows_drive() {
  const std::string dir = plat::windows_dir();
  return dir.empty() ? '\0' : dir[0];
}

bool holds_files(plat::DriveType t) {
  using plat::DriveType;
  return t == DriveType::removable || t == DriveType::fixed || t == DriveType::remote ||
         t == DriveType::cdrom;
}

std::string first_drive() {
  // Letters are tried from A, so with no usable A or B and a fixed disk at C the result is "C:".
  for (char c = 'A'; c <= 'Z'; ++c)
    if (holds_files(plat::drive_type(c))) return drive_of(c);
  return {};
}

std::string first_floppy(T_CONTEXT* ctx) {
  const int letter = T_FindFloppyDrive(ctx);
  return letter > 0 ? drive_of(static_cast<char>(letter)) : std::string();
}

struct Expansion {
  T_CONTEXT* ctx;
  bool on_context;  // the twin on the toolkit context
  int floppy_flag;

  std::string value(Macro m) const {
    switch (m) {
      case Macro::program_files: {
        const char d = windows_drive();
        return d == 0 ? std::string() : drive_of(d) + "\\Program Files";
      }
      case Macro::system_drive:
        return drive_of(windows_drive());
      case Macro::floppy:
        if (floppy_flag != 1) return {};
        return on_context ? first_floppy(ctx) : first_drive();
      case Macro::system_root:
        return plat::windows_dir();
      case Macro::system_dir:
        return plat::system_dir();
      case Macro::profile:
        return plat::env_var("USERPROFILE").value_or("");
      case Macro::x86:
        return plat::env_var("ProgramFiles(x86)").value_or("");
    }
    return {};
  }
};

// Pieces of the result: literal text, which is searched for macros, and
// expansions, which are not.
struct Piece {
  std::string text;
  bool literal;
};

bool expand_first(std::vector<Piece>& pieces, const MacroName& m, const Expansion& e) {
  const std::string name(m.name);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].literal) continue;
    // The position is found in an upper-case copy and then used on the original, so the conversion
    // must keep the length. A macro name split across two pieces is not found.
    const std::size_t at = tk::text::upper_ascii(pieces[i].text).find(name);
    if (at == std::string::npos) continue;
    // The tail is copied before resize cuts it off. "%SystemDrive%\x" becomes an empty literal,
    // the value, and the literal "\x".
    Piece after{pieces[i].text.substr(at + name.size()), true};
    pieces[i].text.resize(at);
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  {Piece{e.value(m.macro), false}, std::move(after)});
    return true;
  }
  return false;
}

std::string expand(const char* text, const Expansion& e) {
  // The context variant stops after six entries, so the x86 macro has to stay last in kMacros;
  // there its name is left in the text as written.
  const std::size_t count = e.on_context ? 6 : kMacros.size();
  std::vector<Piece> pieces{{text, true}};
  for (bool again = true; again;) {
    again = false;
    // After each hit the search restarts at the first macro. Every round takes one macro name out
    // of the literal text and adds none, so the loop ends.
    for (std::size_t m = 0; m < count && !again; ++m) again = expand_first(pieces, kMacros[m], e);
  }
  std::string out;
  for (const Piece& p : pieces) out += p.text;
  return out;
}

int expand_to(T_CONTEXT* ctx, const char* text, char** out, const Expansion& e) {
  if (text == nullptr || *text == '\0' || out == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  *out = TI_CopyText(ctx, expand(text, e));
  return *out == nullptr ? TI_SetResult(ctx, T_ERR_MEMORY) : T_OK;
}

}  // namespace

int T_ExpandPathMacro(T_CERTMGR_CONTEXT* cm, const char* text, int, int floppyFlag, char** out) {
  if (cm == nullptr) return T_ERR_NO_CONTEXT;
  return expand_to(cm->owner, text, out, Expansion{cm->owner, false, floppyFlag});
}

int T_ExpandPathMacroCtx(T_CONTEXT* ctx, const char* text, int, int floppyFlag, char** out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  return expand_to(ctx, text, out, Expansion{ctx, true, floppyFlag});
}
