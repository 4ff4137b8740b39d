// The compression function of SHA-256 and SHA-512, written once over the
// word size: both run the same rounds and the same message schedule and
// differ only in word width, rotation amounts, constants and round count.
// Internal to the digest cores.
#pragma once

#include <utility>

#include "plat/bytes.h"

namespace cipher {

// Traits supply: Word, kRounds, kConstants[kRounds], and the four functions
// big_sigma0/1 (rounds) and small_sigma0/1 (schedule).
template <class Traits>
class Sha2Rounds {
 public:
  using Word = typename Traits::Word;

  // Compresses one block given as 16 words; w is overwritten.
  static void compress(Word h[8], Word (&w)[16]) {
    Word a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    [&]<int... G>(std::integer_sequence<int, G...>) {
      (eight_rounds<8 * G>(a, b, c, d, e, f, g, k, w), ...);
    }
    (std::make_integer_sequence<int, Traits::kRounds / 8>{});
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }

 private:
  // Message word I, computed in a ring of the last 16 words.
  template <int I>
  static Word schedule(Word (&w)[16]) {
    if constexpr (I < 16) {
      return w[I];
    } else {
      w[I & 15] += Traits::small_sigma1(w[(I - 2) & 15]) + w[(I - 7) & 15] +
                   Traits::small_sigma0(w[(I - 15) & 15]);
      return w[I & 15];
    }
  }

  // One round. The variables rotate by argument position: the new A is
  // written over H and the new E over D.
  template <int I>
  static void round(Word a, Word b, Word c, Word& d, Word e, Word f, Word g, Word& h,
                    Word (&w)[16]) {
    const Word t1 =
        h + Traits::big_sigma1(e) + (g ^ (e & (f ^ g))) + Traits::kConstants[I] + schedule<I>(w);
    const Word t2 = Traits::big_sigma0(a) + ((a & b) | (c & (a | b)));
    d += t1;
    h = t1 + t2;
  }

  // Eight rounds, after which every variable is back in its own name.
  template <int I>
  static void eight_rounds(Word& a, Word& b, Word& c, Word& d, Word& e, Word& f, Word& g, Word& h,
                           Word (&w)[16]) {
    round<I>(a, b, c, d, e, f, g, h, w);
    round<I + 1>(h, a, b, c, d, e, f, g, w);
    round<I + 2>(g, h, a, b, c, d, e, f, w);
    round<I + 3>(f, g, h, a, b, c, d, e, w);
    round<I + 4>(e, f, g, h, a, b, c, d, w);
    round<I + 5>(d, e, f, g, h, a, b, c, w);
    round<I + 6>(c, d, e, f, g, h, a, b, w);
    round<I + 7>(b, c, d, e, f, g, h, a, w);
  }
};

}  // namespace cipher
