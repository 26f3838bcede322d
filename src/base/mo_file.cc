/*
 * Validates a message catalogue once, then finds translations by binary search in the caller's
 * bytes. parse settles the byte order from the magic number before it reads another word, proves
 * that both tables and their strings lie inside the bytes, and checks the sort order last. word
 * and text do no range checks of their own, so find and the accessors depend on that pass having
 * succeeded.
 */
#include "base/mo_file.h"

#include "base/strings.h"

namespace dth {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;
constexpr std::size_t kHeaderSize = 28;

}  // namespace

std::uint32_t MoFile::word(std::size_t at) const {
  const unsigned char* p = bytes_.data() + at;
  if (swapped_) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
  }
  return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 |
         std::uint32_t{p[0]};
}

std::string_view MoFile::text(std::uint32_t table, std::uint32_t k) const {
  const std::size_t at = std::size_t{table} + std::size_t{k} * 8;
  return {reinterpret_cast<const char*>(bytes_.data()) + word(at + 4), word(at)};
}

Result<MoFile> MoFile::parse(std::span<const unsigned char> bytes) {
  MoFile mo;
  mo.bytes_ = bytes;
  if (bytes.size() < kHeaderSize) return failure("a message catalogue shorter than its header");
  const std::uint32_t magic = mo.word(0);
  if (magic == kMagicSwapped) {
    mo.swapped_ = true;
  } else if (magic != kMagic) {
    return failure("not a message catalogue (bad magic number)");
  }
  if (mo.word(4) >> 16 != 0) return failure(concat("message catalogue revision ", mo.word(4)));
  mo.count_ = mo.word(8);
  mo.originals_ = mo.word(12);
  mo.translations_ = mo.word(16);
  for (std::uint32_t table : {mo.originals_, mo.translations_}) {
    // Dividing the room that is left avoids a product that could overflow. With 60 bytes and a
    // table at 28, (60 - 28) / 8 = 4 entries fit, so a count of 5 fails.
    if (table % 4 != 0 || table > bytes.size() || (bytes.size() - table) / 8 < mo.count_) {
      return failure("a message catalogue's table lies outside it");
    }
  }
  for (std::uint32_t table : {mo.originals_, mo.translations_}) {
    for (std::uint32_t k = 0; k < mo.count_; ++k) {
      const std::size_t at = std::size_t{table} + std::size_t{k} * 8;
      const std::uint32_t length = mo.word(at), offset = mo.word(at + 4);
      // The first test keeps the subtraction from wrapping, and `<=` leaves room for the NUL: with
      // 100 bytes and offset 90, length 9 has its NUL read at 99, while length 10 is refused.
      if (offset >= bytes.size() || bytes.size() - offset <= length || bytes[offset + length]) {
        return failure(concat("a message catalogue's entry ", k, " lies outside it"));
      }
    }
  }
  for (std::uint32_t k = 1; k < mo.count_; ++k) {
    // The strict order refuses duplicates too; find halves its range by this same comparison and
    // could miss entries without it.
    if (!(mo.original(k - 1) < mo.original(k))) {
      return failure("a message catalogue's originals are not in order");
    }
  }
  return mo;
}

std::optional<std::string_view> MoFile::find(std::string_view original) const {
  std::uint32_t low = 0, high = count_;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const std::string_view here = this->original(mid);
    if (here == original) {
      const std::string_view t = translation(mid);
      if (t.empty()) return std::nullopt;
      return t;
    }
    if (here < original) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

}  // namespace dth
