// Helpers of the ECDSA, EC-KCDSA and encryption tests: the C interface
// called with byte vectors, key forms, and points that a key check must
// refuse.
#pragma once

#include <cstdint>

#include "ec_test_util.h"

namespace ec_test {

// A curve's id with its parameter record, as the schemes take them.
class Curve {
 public:
  explicit Curve(EC_CURVE_ID id);
  EC_CURVE_ID id() const { return id_; }
  const EC_PARAMS* params() const { return &params_; }
  const char* name() const { return curve_name(id_); }

 private:
  EC_CURVE_ID id_;
  EC_PARAMS params_;
};

// A key pair in the interface's forms.
struct KeyPair {
  Bytes privateKey;
  Bytes publicKey;
};

// 02 || L || the scalar's minimal bytes.
Bytes private_key(Bytes scalar);
// DER SEQUENCE {INTEGER r, INTEGER s} of big-endian values (any padding).
Bytes der_pair(Bytes r, Bytes s);

// The operations with byte vectors; *rc receives the result code, and the
// output is empty unless the call succeeded.
KeyPair ecdsa_generate(const Curve& c);
KeyPair eckcdsa_generate(const Curve& c);
Bytes ecdsa_sign(const Curve& c, Bytes message, Bytes privateKey, int* rc = nullptr);
int ecdsa_verify(const Curve& c, Bytes message, Bytes signature, Bytes publicKey);
Bytes eckcdsa_sign(const Curve& c, Bytes message, Bytes privateKey, Bytes publicKey,
                   int* rc = nullptr);
int eckcdsa_verify(const Curve& c, Bytes message, Bytes signature, Bytes publicKey);
Bytes encrypt(const Curve& c, Bytes plaintext, Bytes publicKey, int* rc = nullptr);
Bytes decrypt(const Curve& c, Bytes ciphertext, Bytes privateKey, int* rc = nullptr);

// 02 or 03 || X of an uncompressed point of the curve.
Bytes compressed(EC_CURVE_ID curve, const Bytes& point);

// Encodings a key check must refuse, each with EC_ValidatePublicKey's
// code for it: O, a wrong length, a coordinate outside the field, a point
// off the curve, and on the binary curves a point of the curve outside the
// subgroup of order n.
struct BadPoint {
  const char* what;
  Bytes point;
  int code;
};
std::vector<BadPoint> bad_points(EC_CURVE_ID curve);

}  // namespace ec_test
