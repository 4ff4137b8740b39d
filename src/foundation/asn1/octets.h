// The bytes of decoded and built values. A decoding copies its input once
// into a block, and every byte field of the value is a view into that
// block, shared by reference count: no field is copied and a field costs
// sixteen bytes however long it is. A built value owns a block of its own.
// Octets read like a const std::vector<uint8_t>; writing (assign,
// push_back, insert, mutable_data...) first copies the viewed bytes into a
// block of the value's own when the block is shared, so that no other
// value sees the change (copy on write).
//
// The class is packed to four-byte alignment, so that the optional and
// variant wrappers of the fields that hold it stay small.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace asn1 {

namespace detail {

// A reference count, whether the bytes must be wiped when the block goes,
// the room, then the bytes.
struct OctetBlock {
  std::atomic<uint32_t> refs;
  std::atomic<uint32_t> secret;
  uint32_t capacity;

  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }

  // A block of `capacity` bytes (left undefined) with one reference.
  static OctetBlock* make(std::size_t capacity);
  void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
  // Wiped first when it held a secret.
  void release();
};

}  // namespace detail

class __attribute__((packed, aligned(4))) Octets {
 public:
  using value_type = uint8_t;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const uint8_t&;
  using const_reference = const uint8_t&;
  using pointer = const uint8_t*;
  using const_pointer = const uint8_t*;
  using iterator = const uint8_t*;
  using const_iterator = const uint8_t*;
  using reverse_iterator = std::reverse_iterator<const uint8_t*>;
  using const_reverse_iterator = std::reverse_iterator<const uint8_t*>;

  Octets() noexcept = default;
  Octets(std::initializer_list<uint8_t> bytes) : Octets(std::span(bytes.begin(), bytes.size())) {}
  explicit Octets(std::span<const uint8_t> bytes);
  template <class Alloc>
  Octets(const std::vector<uint8_t, Alloc>& bytes)  // NOLINT: a byte vector converts freely
      : Octets(std::span<const uint8_t>(bytes)) {}
  template <std::forward_iterator It>
  Octets(It first, It last) {
    assign(first, last);
  }
  Octets(size_type n, uint8_t value) { assign(n, value); }

  Octets(const Octets& other) noexcept
      : block_(other.block_), offset_(other.offset_), size_(other.size_) {
    if (block_ != nullptr) block_->retain();
  }
  Octets(Octets&& other) noexcept { swap(other); }
  Octets& operator=(const Octets& other) noexcept {
    Octets(other).swap(*this);
    return *this;
  }
  Octets& operator=(Octets&& other) noexcept {
    Octets(std::move(other)).swap(*this);
    return *this;
  }
  Octets& operator=(std::initializer_list<uint8_t> bytes) {
    assign(bytes.begin(), bytes.end());
    return *this;
  }
  ~Octets() {
    if (block_ != nullptr) block_->release();
  }

  // A view of `size` bytes at `offset` in a block, taking a reference.
  static Octets view(detail::OctetBlock* block, uint32_t offset, uint32_t size) {
    Octets o;
    block->retain();
    o.block_ = block;
    o.offset_ = offset;
    o.size_ = size;
    return o;
  }

  // ---- Reading

  const uint8_t* data() const { return block_ != nullptr ? block_->bytes() + offset_ : nullptr; }
  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  const uint8_t& operator[](size_type i) const { return data()[i]; }
  const uint8_t& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("asn1::Octets::at");
    return data()[i];
  }
  const uint8_t& front() const { return data()[0]; }
  const uint8_t& back() const { return data()[size_ - 1]; }

  operator std::span<const uint8_t>() const { return {data(), size_}; }  // NOLINT
  std::span<const uint8_t> span() const { return {data(), size_}; }
  // A copy, said so: an implicit one would be a temporary that a pointer
  // taken from it outlives.
  template <class Alloc>
  explicit operator std::vector<uint8_t, Alloc>() const {
    return std::vector<uint8_t, Alloc>(begin(), end());
  }
  // The bytes as characters (time texts).
  std::string_view chars() const { return {reinterpret_cast<const char*>(data()), size_}; }

  // The block and the place of the bytes in it (for decoders that view
  // parts of an Octets), null when empty.
  detail::OctetBlock* block() const { return block_; }
  uint32_t offset() const { return offset_; }

  // ---- Writing (copy on write)

  // The bytes for writing in place, made the value's own first.
  uint8_t* mutable_data() { return own(size_, true); }

  template <std::forward_iterator It>
  void assign(It first, It last) {
    const auto n = static_cast<size_type>(std::distance(first, last));
    Octets fresh;
    std::copy(first, last, fresh.own(n, false));
    swap(fresh);
  }
  void assign(size_type n, uint8_t value) {
    Octets fresh;
    std::fill_n(fresh.own(n, false), n, value);
    swap(fresh);
  }
  void assign(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.end()); }

  void push_back(uint8_t b) { grow(size_ + 1)[size_ - 1] = b; }
  void pop_back() { --size_; }
  void clear() { Octets().swap(*this); }
  void resize(size_type n, uint8_t value = 0) {
    const size_type old = size_;
    uint8_t* p = grow(n);
    if (n > old) std::fill(p + old, p + n, value);
  }
  void reserve(size_type n) {
    if (n > size_) {
      const size_type old = size_;
      grow(n);
      size_ = static_cast<uint32_t>(old);
    }
  }

  template <std::forward_iterator It>
  const_iterator insert(const_iterator pos, It first, It last) {
    const auto at = static_cast<size_type>(pos - begin());
    const auto n = static_cast<size_type>(std::distance(first, last));
    Octets joined;
    uint8_t* p = joined.own(size_ + n, false);
    std::copy(begin(), begin() + at, p);
    std::copy(first, last, p + at);
    std::copy(begin() + at, end(), p + at + n);
    swap(joined);
    return begin() + at;
  }
  const_iterator insert(const_iterator pos, size_type n, uint8_t value) {
    const std::vector<uint8_t> run(n, value);
    return insert(pos, run.begin(), run.end());
  }
  const_iterator insert(const_iterator pos, uint8_t value) { return insert(pos, 1, value); }
  const_iterator insert(const_iterator pos, std::initializer_list<uint8_t> bytes) {
    return insert(pos, bytes.begin(), bytes.end());
  }
  const_iterator erase(const_iterator first, const_iterator last) {
    const auto at = static_cast<size_type>(first - begin());
    const auto n = static_cast<size_type>(last - first);
    uint8_t* p = mutable_data();
    std::copy(p + at + n, p + size_, p + at);
    size_ -= static_cast<uint32_t>(n);
    return begin() + at;
  }
  const_iterator erase(const_iterator pos) { return erase(pos, pos + 1); }

  void swap(Octets& other) noexcept {
    detail::OctetBlock* b = block_;
    block_ = other.block_;
    other.block_ = b;
    const uint32_t o = offset_;
    offset_ = other.offset_;
    other.offset_ = o;
    const uint32_t s = size_;
    size_ = other.size_;
    other.size_ = s;
  }

  // The block is wiped when its last holder lets it go: for key material
  // and personal data, wherever else the block is viewed from.
  void mark_secret() const {
    if (block_ != nullptr) block_->secret.store(1, std::memory_order_relaxed);
  }

  friend bool operator==(const Octets& a, const Octets& b) { return equal(a.span(), b.span()); }
  template <class Alloc>
  friend bool operator==(const Octets& a, const std::vector<uint8_t, Alloc>& b) {
    return equal(a.span(), b);
  }
  friend bool operator<(const Octets& a, const Octets& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static bool equal(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  // Makes the bytes the value's own, `n` of them (the first ones kept when
  // `keep`), and returns them.
  uint8_t* own(size_type n, bool keep);
  // own() with room to grow, for appending.
  uint8_t* grow(size_type n);

  detail::OctetBlock* block_ = nullptr;
  uint32_t offset_ = 0;
  uint32_t size_ = 0;
};

// The characters of a time or other short text kept as it was encoded,
// read as a std::string_view.
class __attribute__((packed, aligned(4))) TextOctets {
 public:
  TextOctets() = default;
  TextOctets(std::string_view text)  // NOLINT: a text converts freely
      : octets_(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {}
  TextOctets(const std::string& text) : TextOctets(std::string_view(text)) {}  // NOLINT
  TextOctets(const char* text) : TextOctets(std::string_view(text)) {}         // NOLINT
  explicit TextOctets(Octets octets) : octets_(std::move(octets)) {}

  std::string_view view() const { return octets_.chars(); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  const char* data() const { return view().data(); }
  std::size_t size() const { return octets_.size(); }
  bool empty() const { return octets_.empty(); }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  char operator[](std::size_t i) const { return view()[i]; }
  const Octets& octets() const { return octets_; }

  friend bool operator==(const TextOctets& a, const TextOctets& b) { return a.view() == b.view(); }
  friend bool operator==(const TextOctets& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const TextOctets& a, const char* b) { return a.view() == b; }

 private:
  Octets octets_;
};

}  // namespace asn1
