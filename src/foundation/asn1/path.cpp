/*
 * Prints the root and then the segments in push order, a null field name marking an index.
 */
#include "foundation/asn1/path.h"

namespace asn1 {

std::string Path::text() const {
  std::string s = root_;
  for (const Segment& seg : segments_) {
    if (seg.field != nullptr) {
      s += '.';
      s += seg.field;
    } else {
      s += '[';
      s += std::to_string(seg.index);
      s += ']';
    }
  }
  return s;
}

}  // namespace asn1
