// Runs the mode functions of each block cipher over byte vectors, with the
// output exactly as large as the function may write: encryption rounds a
// partial block up to a whole one, everything else writes the input length.
// Inputs are passed at their exact size, so the sanitizers see any read or
// write beyond them.
#pragma once

#include <string>

#include "support/vector_file.h"

namespace block_test {

using tk_test::Bytes;

enum class Dir { kEncrypt, kDecrypt };
enum class Mode { kEcb, kCbc, kCfb, kOfb };

// "ecb", "cbc", "cfb128" or "ofb128".
Mode mode_named(const std::string& word);

// The ARIA rounds for a key of 16, 24 or 32 bytes.
int aria_rounds(std::size_t key_length);

// ECB and CBC for every cipher; CFB and OFB (128-bit feedback) for SEED.
Bytes seed(Mode mode, Dir dir, const Bytes& key, const Bytes& iv, const Bytes& in);
Bytes aria(Mode mode, Dir dir, const Bytes& key, const Bytes& iv, const Bytes& in);
Bytes aes(Mode mode, Dir dir, const Bytes& key, const Bytes& iv, const Bytes& in);
Bytes hight(Mode mode, Dir dir, const Bytes& key, const Bytes& iv, const Bytes& in);

using Runner = Bytes (*)(Mode, Dir, const Bytes&, const Bytes&, const Bytes&);

}  // namespace block_test
