// The page's DN and hex texts as the operations read them: DN texts into
// Names and back, the order reversal of the dialogs' DN fields, hex texts
// into bytes and back, and a certificate handed over as hex becoming a
// recipient.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "control/cms/recipients.h"
#include "env/alloc.h"
#include "file_fuzz_targets.h"
#include "foundation/asn1/codec.h"
#include "foundation/text/hex.h"
#include "foundation/x509/dn_text.h"
#include "services/cms/named_cert.h"
#include "storage/media/media_fixture.h"

namespace file_fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

std::string taken(T_CONTEXT* ctx, char* block) {
  std::string text = block != nullptr ? block : "";
  T_Free(ctx, block);
  return text;
}

// A Name read from a text survives DER; formatted, it fits a DN field and
// reads again; it compares equal to itself.
void dn_text(T_CONTEXT* ctx, const std::string& text) {
  asn1::Name name;
  const int rc = T_DNTextToName(ctx, &name, text.c_str());
  require(rc == 0 || rc == -1 || rc == 10009 || rc == 10001);
  require(rc != 10009 || text.size() > T_DN_TEXT_MAX);
  if (rc != 0) return;
  Bytes der;
  require(asn1::encode(name, der));
  const auto back = asn1::decode<asn1::Name>(der, nullptr);
  require(back != nullptr && *back == name);
  char* block = nullptr;
  const int formatted = T_NameToDNText(ctx, &name, &block);
  const std::string again = taken(ctx, block);
  require(formatted == 0 || formatted == 10009);
  if (formatted != 0) return;
  require(again.size() <= T_DN_TEXT_MAX);
  require(T_CompareNames(ctx, &name, &name) == 0);
  asn1::Name reread;
  const int rc2 = T_DNTextToName(ctx, &reread, again.c_str());
  require(rc2 == 0 || rc2 == -1);
}

// The reversal writes into a field of T_DN_AREA_SIZE bytes and leaves a
// terminated text there, whatever the DN.
void reversed_dn(const std::string& text) {
  if (text.size() > T_DN_TEXT_MAX) return;
  std::vector<char> dn(text.begin(), text.end());
  dn.push_back('\0');
  std::vector<char> out(T_DN_AREA_SIZE + 16, '\x5a');
  out[0] = '\0';
  T_ReverseDnOrder(nullptr, dn.data(), out.data(), ",");
  const auto end = std::find(out.begin(), out.begin() + T_DN_AREA_SIZE, '\0');
  require(end != out.begin() + T_DN_AREA_SIZE);
  require(std::all_of(out.begin() + T_DN_AREA_SIZE, out.end(), [](char ch) { return ch == '\x5a'; }));
}

// Hex text to bytes and back: the bytes read the same from their own hex,
// which is the text itself when that was plain lower-case pairs.
void hex_text(T_CONTEXT* ctx, const std::string& text) {
  uint8_t* bytes = nullptr;
  int length = 0;
  require(T_HexToBytes(ctx, text.c_str(), &bytes, &length) == 0);
  const Bytes read(bytes, bytes + (bytes != nullptr ? length : 0));
  T_Free(ctx, bytes);
  require(read.size() == (text.size() + 1) / 2);
  char* hex = nullptr;
  require(T_BytesToHex(ctx, read.data(), static_cast<int32_t>(read.size()), &hex) == 0);
  const std::string written = taken(ctx, hex);
  const bool plain = text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char ch) {
    return std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'a' && ch <= 'f');
  });
  if (plain) require(written == text);
  bytes = nullptr;
  length = 0;
  require(T_HexToBytes(ctx, written.c_str(), &bytes, &length) == 0);
  const Bytes again(bytes, bytes + (bytes != nullptr ? length : 0));
  T_Free(ctx, bytes);
  require(again == read);
}

// A certificate handed over as hex becomes the one recipient, its bytes
// those of the text.
void hex_recipient(T_CONTEXT* ctx, const std::string& text) {
  T_NAMED_CERT_ENTRY* list = nullptr;
  const int rc = AxAppendHexRecipient(ctx, text.c_str(), &list);
  if (rc == 0) {
    uint8_t* bytes = nullptr;
    int length = 0;
    require(T_HexToBytes(ctx, text.c_str(), &bytes, &length) == 0);
    require(list != nullptr && list->next == nullptr && list->cert.Length == static_cast<uint32_t>(length) &&
            std::equal(bytes, bytes + length, list->cert.Data));
    T_Free(ctx, bytes);
  } else {
    require(list == nullptr);
  }
  T_FreeNamedCertList(ctx, list);
}

}  // namespace

// The input: the text (up to its first zero).
void page_texts_one(const uint8_t* data, std::size_t size) {
  if (size > 8192) return;
  static tk_test::StartedToolkit toolkit;
  T_CONTEXT* ctx = toolkit.get();
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  dn_text(ctx, text);
  reversed_dn(text);
  hex_text(ctx, text);
  hex_recipient(ctx, text);
}

}  // namespace file_fuzz
