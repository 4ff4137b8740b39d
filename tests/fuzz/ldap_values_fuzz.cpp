// The values of a directory answer as the client reads them: the "NULL"
// placeholder, certificates and CRLs as DER or as Base64 text of DER. The
// input holds the values of one attribute, each ended by kValueEnd.
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "env/alloc.h"
#include "file_fuzz_targets.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/text/base64.h"
#include "services/ldap/ldap_values.h"
#include "storage/media/media_fixture.h"

namespace file_fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

T_LDAP_VALUES split_values(const uint8_t* data, std::size_t size) {
  const std::string_view end_mark(kValueEnd);
  T_LDAP_VALUES values;
  const uint8_t* const end = data + size;
  for (const uint8_t* at = data; at != end;) {
    const uint8_t* stop = std::search(at, end, end_mark.begin(), end_mark.end());
    values.emplace_back(at, stop);
    at = stop == end ? end : stop + end_mark.size();
  }
  return values;
}

// The value in the other form the directory may use: Base64 text for DER,
// the DER of Base64 text.
Bytes other_form(T_CONTEXT* ctx, const Bytes& value, bool der) {
  const CSSM_DATA in{static_cast<uint32_t>(value.size()), const_cast<uint8_t*>(value.data())};
  CSSM_DATA out{};
  const int rc = der ? T_Base64Encode(ctx, &in, &out) : T_Base64DecodeData(ctx, &in, &out);
  require(rc == 0);
  Bytes bytes(out.Data, out.Data + out.Length);
  T_Free(ctx, out.Data);
  return bytes;
}

// A certificate value reads as the same certificate in the other form.
void certificate_in_both_forms(T_CONTEXT* ctx, T_ASN1_WORLD* world, const Bytes& value,
                               const asn1::Certificate& read) {
  const bool der = asn1::decode<asn1::Certificate>(value, "Certificate") != nullptr;
  const T_LDAP_VALUES other{other_form(ctx, value, der)};
  asn1::Certificate* again = nullptr;
  require(TI_DecodeCertValue(ctx->verifyCtx, world, &other, 0, &again) == 0);
  require(*again == read);
  T_FreeAsn1Value(ctx, world, asn1::pdu::kCertificate, again);
}

}  // namespace

void ldap_values_one(const uint8_t* data, std::size_t size) {
  if (size > UINT32_MAX) return;
  static tk_test::StartedToolkit toolkit;
  T_CONTEXT* ctx = toolkit.get();
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  tk::WorkingWorld world(ctx);
  require(world.ok());
  const T_LDAP_VALUES values = split_values(data, size);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Bytes& v = values[i];
    require(TI_IsNullValue(vctx, &values, i) == (v == Bytes{'N', 'U', 'L', 'L'} ? 1 : 0));

    asn1::Certificate* cert = nullptr;
    if (TI_DecodeCertValue(vctx, world.get(), &values, i, &cert) == 0) {
      certificate_in_both_forms(ctx, world.get(), v, *cert);
      T_FreeAsn1Value(ctx, world.get(), asn1::pdu::kCertificate, cert);
    }

    // A CRL the reader hands out is current, as the validity check says.
    asn1::CertificateList* crl = TI_DecodeCrlValue(vctx, &values, i);
    const CSSM_DATA in{static_cast<uint32_t>(v.size()), const_cast<uint8_t*>(v.data())};
    const int validity = T_CheckCrlValidity(ctx, &in);
    if (crl != nullptr) {
      require(validity == 0 && TI_CheckCrlDates(vctx, crl) == 0);
      T_FreeAsn1Value(ctx, world.get(), asn1::pdu::kCertificateList, crl);
    }
  }
}

}  // namespace file_fuzz
