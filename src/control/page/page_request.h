// One operation that a page asked for, as the person is asked about it: the
// files the page named (each under the path rule of page_path.h), the text
// that is signed, the certificate a page chose, and why the person's yes is
// needed. An operation gathers all of it first and asks at most once,
// before it opens any file: a file's existence is nothing a page learns
// without the person.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/control.h"
#include "control/page/page_path.h"
#include "env/context.h"

class AxPageRequest {
 public:
  // action: what is done, as the question names it (page_texts.h). The
  // places are those of the system (page_places.h).
  AxPageRequest(T_CONTEXT* ctx, const char* action);
  // With the places given (tests).
  AxPageRequest(AxPagePlaces places, const char* action);

  // A file the page named to read: its full form, which the operation must
  // open; nullopt when the rule refuses it. Every file read needs the yes.
  std::optional<std::string> read(const char* path);
  // The same for a file written: the yes is needed outside the person's
  // document folders.
  std::optional<std::string> write(const char* path);
  // The text the operation signs or hands out (shown, cut when long).
  void content(std::string_view text);
  // The certificate the operation works with (its subject DN).
  void certificate(std::string_view dn);
  // A line that says why the person is asked; the yes is then needed.
  void because(const char* reason);
  // The operation needs the yes whatever else it does.
  void always() { needed_ = true; }

  bool needed() const { return needed_; }
  // The question as it is shown (code page 949).
  std::string question() const;
  // Asks when the yes is needed (OK and cancel). 0 when it is not needed
  // or given; AXERR_USER_CANCEL when the person declines.
  int confirm() const;

 private:
  std::optional<std::string> judge(const char* path, bool writing);

  AxPagePlaces places_;
  const char* action_;
  std::string content_;
  std::string certificate_;
  std::vector<std::string> reads_;
  std::vector<std::string> writes_;
  std::vector<const char*> reasons_;
  bool needed_ = false;
};

// The operation uses the current set: when the set is held from an earlier
// call, the held password may spare the person typing it, never the yes.
// Any series of multi-signatures on the set ends here.
void AxAskForHeldSet(AxControl* c, AxPageRequest& request);
