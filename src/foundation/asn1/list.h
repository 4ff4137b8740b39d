// The storage of SEQUENCE OF and SET OF: a vector of sixteen bytes (a
// pointer and 32-bit size and capacity, packed to four-byte alignment)
// with the interface of std::vector that the toolkit uses. A decoded list
// takes exactly the room of its items.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace asn1 {

// Holds a growable array in one allocated block: the first size_ slots contain live items and the
// room after them is raw memory. Appending is the basic step: insertion in the middle appends
// first and then rotates the new items into place, and range assignment clears and appends. Growth
// goes through move_to, which replaces the block, so pointers, references and iterators into the
// list die whenever the capacity changes. Sizes are passed as size_t but stored in 32 bits, with
// move_to as the gate that refuses larger ones.
template <class T>
class __attribute__((packed, aligned(4))) List {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  List() noexcept = default;
  List(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  explicit List(size_type n) { resize(n); }
  List(size_type n, const T& value) { assign(n, value); }
  template <std::input_iterator It>
  List(It first, It last) {
    assign(first, last);
  }
  List(const List& other) { assign(other.begin(), other.end()); }
  // The source is left with the default members, an empty list without storage.
  List(List&& other) noexcept { swap(other); }
  List& operator=(const List& other) {
    // assign clears the list before it reads the range, so without this test self-assignment would
    // destroy the items it is about to copy.
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  List& operator=(List&& other) noexcept {
    // The temporary takes the other list's block, then trades it for the old items and destroys
    // them at the end of the statement. Moving a list onto itself gets its own block back.
    List(std::move(other)).swap(*this);
    return *this;
  }
  List& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }
  ~List() {
    // Items go before their memory, because release only returns the room.
    clear();
    release(data_, capacity_);
  }

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_type capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  T& operator[](size_type i) { return data_[i]; }
  const T& operator[](size_type i) const { return data_[i]; }
  T& at(size_type i) { return data_[checked(i)]; }
  const T& at(size_type i) const { return data_[checked(i)]; }
  // front and back need a non-empty list; only at() checks its index.
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  // Makes exactly the room asked for, without doubling, and never shrinks. Calling it before each
  // single append would move every item each time.
  void reserve(size_type n) {
    if (n > capacity_) move_to(n);
  }
  void shrink_to_fit() {
    if (capacity_ > size_) move_to(size_);
  }
  // The capacity stays, so refilling the list up to it allocates nothing.
  void clear() {
    std::destroy(begin(), end());
    size_ = 0;
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      // The new item is made first: args may refer to an item of the list.
      T item(std::forward<Args>(args)...);
      move_to(next_capacity());
      ::new (static_cast<void*>(data_ + size_)) T(std::move(item));
    } else {
      ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
    }
    // The count rises only after the item is constructed, so a throwing constructor leaves no dead
    // slot counted as live.
    return data_[size_++];
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void pop_back() { std::destroy_at(data_ + --size_); }

  template <class... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    // The position is kept as an index because the append may replace the block and leave pos
    // dangling.
    const auto at = static_cast<size_type>(pos - begin());
    emplace_back(std::forward<Args>(args)...);
    // Brings the last item to its place: inserting x at 1 in a b c gives a b c x, then a x b c.
    std::rotate(begin() + at, end() - 1, end());
    return begin() + at;
  }
  iterator insert(const_iterator pos, const T& item) { return emplace(pos, item); }
  iterator insert(const_iterator pos, T&& item) { return emplace(pos, std::move(item)); }
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const auto at = static_cast<size_type>(pos - begin());
    const size_type before = size_;
    for (; first != last; ++first) emplace_back(*first);
    // The appended run starts at the old size. Inserting 8 9 at 1 in 1 2 3 gives 1 2 3 8 9, then 1
    // 8 9 2 3. The source range must lie outside this list, since the appends can replace the
    // block.
    std::rotate(begin() + at, begin() + before, end());
    return begin() + at;
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto at = static_cast<size_type>(first - begin());
    const auto n = static_cast<size_type>(last - first);
    // The tail moves down over the gap, then the last n slots are destroyed. Erasing b c from a b
    // c d moves d to index 1 and leaves a size of 2, with the capacity unchanged.
    std::move(begin() + at + n, end(), begin() + at);
    std::destroy(end() - n, end());
    size_ -= static_cast<uint32_t>(n);
    return begin() + at;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }

  void resize(size_type n) {
    // Does nothing when shrinking; of the two loops that follow, at most one runs.
    reserve(n);
    while (size_ < n) emplace_back();
    while (size_ > n) pop_back();
  }
  void resize(size_type n, const T& value) {
    reserve(n);
    while (size_ < n) emplace_back(value);
    while (size_ > n) pop_back();
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    clear();
    // Forward iterators can be counted without using them up, so the room is reserved once. A
    // single-pass range falls back on doubling.
    if constexpr (std::forward_iterator<It>)
      reserve(static_cast<size_type>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }
  void assign(size_type n, const T& value) {
    clear();
    resize(n, value);
  }

  void swap(List& other) noexcept {
    // The members are exchanged by hand because a packed member cannot be bound to the references
    // std::swap takes.
    T* d = data_;
    data_ = other.data_;
    other.data_ = d;
    const uint32_t s = size_;
    size_ = other.size_;
    other.size_ = s;
    const uint32_t c = capacity_;
    capacity_ = other.capacity_;
    other.capacity_ = c;
  }

  friend bool operator==(const List& a, const List& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  size_type checked(size_type i) const {
    if (i >= size_) throw std::out_of_range("asn1::List::at");
    return i;
  }
  // Gives 1, 2, 4, 8 and so on. The doubling is done in size_type, so a capacity of 2^31 yields
  // 2^32, which move_to refuses, rather than wrapping to 0.
  size_type next_capacity() const { return capacity_ == 0 ? 1 : 2 * size_type{capacity_}; }
  static void release(T* p, size_type n) {
    if (p != nullptr) std::allocator<T>().deallocate(p, n);
  }
  // Moves the items into room for n (n >= size).
  void move_to(size_type n) {
    // Checked before anything is allocated or moved, so the list is unchanged when this throws.
    if (n > std::numeric_limits<uint32_t>::max()) throw std::length_error("asn1::List");
    T* fresh = std::allocator<T>().allocate(n);
    std::uninitialized_move(begin(), end(), fresh);
    std::destroy(begin(), end());
    // Needs the old capacity_, since deallocate must be given the count that was allocated; the
    // members are therefore updated last.
    release(data_, capacity_);
    data_ = fresh;
    capacity_ = static_cast<uint32_t>(n);
  }

  // size_ never exceeds capacity_, and data_ is null only while capacity_ is 0.
  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace asn1
