// RC4: the key streams of RFC 6229 and the state carried between calls.
#include "cipher/block64/rc4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

// Checks RC4 against published key streams and checks that its state alone carries the position in
// the stream. state_of() makes a fresh state from a key, and crypt() advances the state it is
// given, so the order of calls on one state matters.
RC4_KEY_STATE state_of(const Bytes& key) {
  RC4_KEY_STATE st;
  EXPECT_EQ(RC4_SetKey(&st, key.data(), static_cast<uint32_t>(key.size())), 0);
  return st;
}

Bytes crypt(RC4_KEY_STATE& st, const Bytes& in) {
  Bytes out(in.size());
  RC4_Crypt(in.data(), out.data(), &st, static_cast<uint32_t>(in.size()));
  return out;
}

TEST(Rc4, Rfc6229KeyStreams) {
  std::map<Bytes, Bytes> streams;  // key -> its first 4112 stream bytes
  const auto cases = tk_test::load_vectors("ciphers/rc4.txt");
  // The count guards against a vector file that loads short, which would otherwise pass with fewer
  // checks.
  ASSERT_EQ(cases.size(), 112u);
  for (const auto& c : cases) {
    const Bytes key = c.bytes("Key");
    // Inserts an empty stream for a new key and reports that it was new, so each key's stream is
    // generated once, however many offsets are checked.
    auto [it, fresh] = streams.try_emplace(key);
    if (fresh) {
      RC4_KEY_STATE st = state_of(key);
      // Encrypting zeros yields the key stream itself, since RC4 only XORs. The 16-byte slices
      // below need offset + 16 to be at most 4112, so the largest offset that fits is 4096.
      it->second = crypt(st, Bytes(4112, 0));
    }
    const auto offset = static_cast<std::ptrdiff_t>(c.number("Offset"));
    EXPECT_EQ(to_hex(Bytes(it->second.begin() + offset, it->second.begin() + offset + 16)),
              to_hex(c.bytes("Keystream")))
        << c.where();
  }
}

TEST(Rc4, StreamContinuesAcrossCalls) {
  const Bytes key = from_hex("0102030405");
  const Bytes m = tk_test::bytes_of("Splitting a message over two calls changes nothing.");
  RC4_KEY_STATE whole = state_of(key);
  const Bytes once = crypt(whole, m);

  RC4_KEY_STATE split = state_of(key);
  // 17 is odd, so the second call starts away from any word boundary of the message.
  Bytes twice = crypt(split, Bytes(m.begin(), m.begin() + 17));
  const Bytes rest = crypt(split, Bytes(m.begin() + 17, m.end()));
  twice.insert(twice.end(), rest.begin(), rest.end());
  EXPECT_EQ(twice, once);
  // Equal output is not enough: both states must also stand at the same place for whatever comes
  // next.
  EXPECT_EQ(std::memcmp(&whole, &split, sizeof whole), 0);

  RC4_KEY_STATE again = state_of(key);
  EXPECT_EQ(crypt(again, once), m) << "decryption is the same operation";
}

TEST(Rc4, EmptyCallChangesNothing) {
  RC4_KEY_STATE st = state_of(from_hex("0102030405"));
  // Moves the state off its starting point, so that an empty call which reset it would show.
  crypt(st, Bytes(10, 0));
  const RC4_KEY_STATE before = st;
  // With length 0 both pointers may be null.
  RC4_Crypt(nullptr, nullptr, &st, 0);
  EXPECT_EQ(std::memcmp(&before, &st, sizeof st), 0);
}

TEST(Rc4, EmptyKeyIsRefused) {
  RC4_KEY_STATE st;
  std::memset(&st, 0x5a, sizeof st);
  const uint8_t byte = 1;
  EXPECT_EQ(RC4_SetKey(&st, &byte, 0), -1);
  // The 0x5a fill is intact, so the refused key did not touch this field.
  EXPECT_EQ(st.x, 0x5a5a5a5au);
}

}  // namespace
