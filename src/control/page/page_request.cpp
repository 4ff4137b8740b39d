/*
 * Gathers what one page operation touches and turns it into a single question for the person. Each
 * path goes through judge, which normalises it, applies the verdict and records the full form;
 * judge and because may raise needed_, and nothing here lowers it again. confirm must come after
 * the last of these calls, since it asks from the state gathered so far.
 */
#include "control/page/page_request.h"

#include "control/errors.h"
#include "control/message_box.h"
#include "control/page/page_places.h"
#include "control/page/page_texts.h"
#include "ui/ui.h"

namespace {

// The content shown: enough to recognise it, never a wall of text. The cut
// keeps a code-page-949 character whole.
constexpr std::size_t kShownContent = 200;

std::string shown(std::string_view text) {
  if (text.size() <= kShownContent) return std::string(text);
  std::size_t n = 0;
  while (n < kShownContent) {
    const auto b = static_cast<unsigned char>(text[n]);
    const std::size_t width = b >= 0x81 && b <= 0xfe ? 2 : 1;
    // A double-byte character that would cross the limit is left out: after 199 single bytes a
    // lead byte gives 199 + 2 = 201, so the cut falls at 199.
    if (n + width > kShownContent) break;
    n += width;
  }
  return std::string(text.substr(0, n)) + "...";
}

void add_line(std::string& text, const char* label, const std::string& value) {
  if (value.empty()) return;
  text += "\r\n";
  text += label;
  text += ": ";
  text += value;
}

}  // namespace

AxPageRequest::AxPageRequest(T_CONTEXT* ctx, const char* action)
    : AxPageRequest(AxSystemPagePlaces(ctx), action) {}

// Only the pointer to action is kept, as with the reasons, so both texts must outlive the request.
AxPageRequest::AxPageRequest(AxPagePlaces places, const char* action)
    : places_(std::move(places)), action_(action) {}

std::optional<std::string> AxPageRequest::judge(const char* path, bool writing) {
  if (path == nullptr) return std::nullopt;
  const std::optional<std::string> full = AxNormalisePagePath(path);
  if (!full) return std::nullopt;
  const AxPathVerdict verdict = AxJudgePagePath(*full, places_);
  if (verdict == AxPathVerdict::refused) return std::nullopt;
  // A read needs the yes even in an allowed folder; a refused path has returned above and leaves
  // neither the flag nor a list entry.
  if (!writing || verdict == AxPathVerdict::ask) needed_ = true;
  (writing ? writes_ : reads_).push_back(*full);
  return full;
}

std::optional<std::string> AxPageRequest::read(const char* path) { return judge(path, false); }

std::optional<std::string> AxPageRequest::write(const char* path) { return judge(path, true); }

void AxPageRequest::content(std::string_view text) { content_ = shown(text); }

void AxPageRequest::certificate(std::string_view dn) { certificate_ = std::string(dn); }

void AxPageRequest::because(const char* reason) {
  reasons_.push_back(reason);
  needed_ = true;
}

std::string AxPageRequest::question() const {
  std::string text = kAxPageRequestIntro;
  text += "\r\n";
  add_line(text, kAxLabelAction, action_ != nullptr ? action_ : "");
  add_line(text, kAxLabelCertificate, certificate_);
  add_line(text, kAxLabelContent, content_);
  for (const std::string& file : reads_) add_line(text, kAxLabelReadFile, file);
  for (const std::string& file : writes_) add_line(text, kAxLabelWriteFile, file);
  if (!reasons_.empty()) text += "\r\n";
  for (const char* reason : reasons_) {
    text += "\r\n";
    text += reason;
  }
  return text;
}

int AxPageRequest::confirm() const {
  if (!needed_) return AXERR_OK;
  const int answer = AxMessageBox(question().c_str(), kAxCaptionPageRequest,
                                  ui::kOkCancel | ui::kIconQuestion);
  return answer == ui::kIdOk ? AXERR_OK : AXERR_USER_CANCEL;
}

// Counts on AxBeginCall having cleared setFresh at the start of the call; otherwise a set chosen
// earlier would pass as fresh and add no reason.
void AxAskForHeldSet(AxControl* c, AxPageRequest& request) {
  c->multiSignOpen = false;
  if (!c->setFresh) request.because(kAxReasonHeldSet);
}
