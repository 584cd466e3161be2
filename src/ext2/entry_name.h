// entry_name.h --- the name of an entry, in 16 bytes: a volume of millions of entries keeps millions of them.
//
// Names of up to 14 bytes (most file names) are held in the object itself, longer ones on the heap. It reads as a
// std::string_view and converts to std::string, so that code written for a std::string name keeps working.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace sm::ext2 {

class EntryName {
 public:
  static constexpr size_t kInlineBytes = 14;

  EntryName() { SetInline({}); }
  EntryName(std::string_view text) { Assign(text); }  // NOLINT: converts as a std::string would
  EntryName(const std::string& text) { Assign(text); }
  EntryName(const char* text) { Assign(text); }
  EntryName(const EntryName& other) { Assign(other.view()); }
  EntryName(EntryName&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetInline({});
  }
  ~EntryName() { Release(); }
  EntryName& operator=(const EntryName& other) {
    if (this != &other) {
      const std::string copy(other.view());
      Release();
      Assign(copy);
    }
    return *this;
  }
  EntryName& operator=(EntryName&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.SetInline({});
    }
    return *this;
  }
  EntryName& operator=(std::string_view text) {
    const std::string copy(text);
    Release();
    Assign(copy);
    return *this;
  }
  EntryName& operator=(const std::string& text) { return *this = std::string_view(text); }
  EntryName& operator=(const char* text) { return *this = std::string_view(text); }

  const char* data() const { return IsHeap() ? HeapPointer() : bytes_; }
  const char* c_str() const { return data(); }
  size_t size() const { return IsHeap() ? HeapSize() : static_cast<uint8_t>(bytes_[kTag]); }
  size_t length() const { return size(); }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {data(), size()}; }
  std::string str() const { return std::string(view()); }
  void clear() {
    Release();
    SetInline({});
  }
  char operator[](size_t i) const { return data()[i]; }
  char back() const { return data()[size() - 1]; }
  size_t find(std::string_view what, size_t from = 0) const { return view().find(what, from); }
  size_t find(char what, size_t from = 0) const { return view().find(what, from); }
  size_t rfind(char what, size_t from = std::string_view::npos) const { return view().rfind(what, from); }
  std::string substr(size_t from, size_t count = std::string::npos) const {
    return std::string(view().substr(from, count));
  }

  operator std::string_view() const { return view(); }  // NOLINT
  operator std::string() const { return str(); }        // NOLINT

  friend bool operator==(const EntryName& a, std::string_view b) { return a.view() == b; }
  friend auto operator<=>(const EntryName& a, std::string_view b) { return a.view() <=> b; }
  friend std::string operator+(const EntryName& a, std::string_view b) { return a.str().append(b); }
  friend std::string operator+(std::string_view a, const EntryName& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const EntryName& a, char b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& out, const EntryName& name) { return out << name.view(); }

 private:
  static constexpr size_t kTag = 15;
  static constexpr uint8_t kHeapTag = 0xFF;

  bool IsHeap() const { return static_cast<uint8_t>(bytes_[kTag]) == kHeapTag; }
  char* HeapPointer() const {
    char* pointer = nullptr;
    std::memcpy(&pointer, bytes_, sizeof pointer);
    return pointer;
  }
  size_t HeapSize() const {
    uint32_t size = 0;
    std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
    return size;
  }
  void SetInline(std::string_view text) {
    std::memset(bytes_, 0, sizeof bytes_);
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());  // an empty view may have no data at all
    bytes_[kTag] = static_cast<char>(text.size());
  }
  // Names longer than 4 GiB cannot come from a directory entry; such a text is cut there.
  void Assign(std::string_view text) {
    if (text.size() <= kInlineBytes) {
      SetInline(text);
      return;
    }
    const auto size = static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX - 1));
    char* heap = new char[size + 1];
    std::memcpy(heap, text.data(), size);
    heap[size] = '\0';
    std::memset(bytes_, 0, sizeof bytes_);
    std::memcpy(bytes_, &heap, sizeof heap);
    std::memcpy(bytes_ + sizeof heap, &size, sizeof size);
    bytes_[kTag] = static_cast<char>(kHeapTag);
  }
  void Release() {
    if (IsHeap()) delete[] HeapPointer();
  }

  alignas(8) char bytes_[16];
};

static_assert(sizeof(EntryName) == 16);

}  // namespace sm::ext2
