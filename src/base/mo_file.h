// Reads a compiled message catalogue (gettext's .mo format) held in memory: the
// translations are looked up in place, without copying, by the original text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"

namespace dth {

class MoFile {
 public:
  // Checks `bytes` whole (header, both tables, every string inside the bytes and followed by
  // its NUL, the originals in order) and keeps a view of them, which must outlive the result.
  // Fails with a text naming what is wrong.
  static Result<MoFile> parse(std::span<const unsigned char> bytes);

  // The translation of `original`, or nullopt when the catalogue has none (or an empty one).
  std::optional<std::string_view> find(std::string_view original) const;
  // The number of entries, the header's (the empty original) included.
  std::uint32_t size() const { return count_; }
  // Entry `k` (k < size()), in the catalogue's order.
  std::string_view original(std::uint32_t k) const { return text(originals_, k); }
  std::string_view translation(std::uint32_t k) const { return text(translations_, k); }

 private:
  std::string_view text(std::uint32_t table, std::uint32_t k) const;
  std::uint32_t word(std::size_t at) const;

  std::span<const unsigned char> bytes_;
  bool swapped_ = false;
  std::uint32_t count_ = 0;
  std::uint32_t originals_ = 0;
  std::uint32_t translations_ = 0;
};

}  // namespace dth
