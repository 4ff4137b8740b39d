// What the signing, enveloping and identity operations share: the guard of
// every operation, owned toolkit buffers, the page's input as bytes, the
// page's files under the path rule, and the results handed back.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "control/control.h"
#include "control/page/page_request.h"
#include "env/context.h"
#include "env/cssm_data.h"

// A toolkit buffer wiped and freed when the scope ends.
struct AxBuffer {
  T_CONTEXT* ctx;
  CSSM_DATA data{};
  explicit AxBuffer(T_CONTEXT* context) : ctx(context) {}
  ~AxBuffer() { reset(); }
  AxBuffer(const AxBuffer&) = delete;
  AxBuffer& operator=(const AxBuffer&) = delete;
  void reset();
  bool empty() const { return data.Data == nullptr || data.Length == 0; }
};

inline bool AxEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The bytes of a text without its terminator (an empty view for null).
inline CSSM_DATA AxTextBytes(const char* text) {
  return {text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0u,
          reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
}

// The toolkit context, or null after the no-context message and -2.
T_CONTEXT* AxOperationContext(AxControl* c);
// Stores the code as the last error and returns it.
int AxSetError(AxControl* c, int code);
// Stores the code in the object and the context.
int AxSetErrorBoth(AxControl* c, T_CONTEXT* ctx, int code);

// A file the page named, put to the request: *full becomes the full form
// the operation opens (empty when no file is named). False when the path
// rule refuses it; the operation then ends with 110001 before it asks or
// opens anything.
bool AxPageReadFile(AxPageRequest& request, const char* path, std::string* full);
bool AxPageWriteFile(AxPageRequest& request, const char* path, std::string* full);

// The message of an operation: the Base64 text decoded, else the file (a
// full form the request judged). 110001 when neither is given.
int AxReadMessage(T_CONTEXT* ctx, const char* base64, const std::string& file, CSSM_DATA* out);
// The content: the text's bytes (copied), else the file (a judged full
// form). 110001 when neither is given.
int AxReadContent(T_CONTEXT* ctx, const char* text, const std::string& file, CSSM_DATA* out);
// Writes a judged full form; nothing for an empty one. 0 or T_WriteFile's
// code.
int AxWriteOutput(T_CONTEXT* ctx, const std::string& file, const CSSM_DATA& bytes);

// False when the message carries content (read by the reader) other than
// the page's detached text; true for a detached message or the same bytes.
using AxContentReader = int (*)(T_CONTEXT*, const CSSM_DATA*, CSSM_DATA*);
bool AxSameAsCarried(T_CONTEXT* ctx, const CSSM_DATA& message, const CSSM_DATA& detached,
                     AxContentReader reader);

// A T_Alloc copy of the bytes with a terminating zero (20006 as the last
// error when it cannot be made).
char* AxCopyResult(AxControl* c, const CSSM_DATA& bytes);
// The Base64 text of the DER as a T_Alloc block (20006 as the last error
// when memory fails); the last error becomes 0 on success.
char* AxBase64Result(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& der);
