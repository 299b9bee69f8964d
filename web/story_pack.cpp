/*
 * Turns a StoryPack into one byte string and back. Pack writes the table's outcome first, then the
 * three detail maps, through the Put functions. Unpack takes items off the front with Reader,
 * whose methods mirror those functions field by field, so a change to one side needs the same
 * change on the other. Bytes that break the format, and items that contradict each other, end in
 * Damaged, which throws, so the caller gets a complete pack or none.
 */
#include "web/story_pack.h"

#include "engine/detail_text.h"
#include "engine/error.h"

#include <cstdint>

namespace velmora {
namespace {

// A pack is the magic, then items; an item is its kind, then fields, each a
// 32-bit little-endian length and that many bytes (a number is four bytes).
constexpr std::string_view kMagic = "velmora-pack-1\n";

enum class Item : char {
  kTable = 'T',        // bytes
  kTableMissing = 'M', // error
  kTableFailed = 'F',  // error after the bytes
  kDetail = 'D',       // id, bytes
  kDetailError = 'E',  // id, error
  kDetailTooLong = 'L',  // id, its size as shown (low and high four bytes)
};

void PutNumber(std::string& out, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

void PutBytes(std::string& out, std::string_view bytes) {
  PutNumber(out, static_cast<std::uint32_t>(bytes.size()));
  out.append(bytes);
}

void PutError(std::string& out, const IoError& error) {
  PutNumber(out, static_cast<std::uint32_t>(error.cause()));
  PutNumber(out, static_cast<std::uint32_t>(error.error_number()));
  PutBytes(out, error.path());
}

// A cursor over bytes it does not own: the views it returns point into the caller's buffer, so
// whatever must outlive that buffer is copied into a string.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool done() const { return rest_.empty(); }

  std::string_view Take(std::size_t n) {
    // Checked before cutting, since substr would quietly give a shorter view and remove_prefix
    // past the end is undefined.
    if (n > rest_.size()) Damaged();
    const std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return taken;
  }

  std::uint32_t Number() {
    const std::string_view b = Take(4);
    std::uint32_t n = 0;
    // Starts at the last byte, the highest: 2C 01 00 00 gives 0, 0, 1, then 1 * 256 + 44 = 300.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return n;
  }

  std::string_view Bytes() { return Take(Number()); }

  IoError Failure() {
    const std::uint32_t cause = Number();
    // Checked before the cast, so that no number beyond kOther becomes an IoCause.
    if (cause > static_cast<std::uint32_t>(IoCause::kOther)) Damaged();
    const auto error_number = static_cast<int>(Number());
    return IoError(static_cast<IoCause>(cause), error_number, std::string(Bytes()));
  }

  [[noreturn]] static void Damaged() { throw velmora::Error("the page's story is damaged"); }

 private:
  std::string_view rest_;
};

}  // namespace

std::string Pack(const StoryPack& pack) {
  std::string out(kMagic);
  if (pack.table_opened) {
    out.push_back(static_cast<char>(Item::kTable));
    PutBytes(out, pack.table);
    if (pack.table_error) {
      out.push_back(static_cast<char>(Item::kTableFailed));
      PutError(out, *pack.table_error);
    }
  } else {
    out.push_back(static_cast<char>(Item::kTableMissing));
    // A pack with table_opened false must carry a table_error, as this reads it without a test.
    PutError(out, *pack.table_error);
  }
  for (const auto& [id, bytes] : pack.details) {
    out.push_back(static_cast<char>(Item::kDetail));
    PutBytes(out, id);
    PutBytes(out, bytes);
  }
  for (const auto& [id, error] : pack.detail_errors) {
    out.push_back(static_cast<char>(Item::kDetailError));
    PutBytes(out, id);
    PutError(out, error);
  }
  for (const auto& [id, shown_bytes] : pack.details_too_long) {
    out.push_back(static_cast<char>(Item::kDetailTooLong));
    PutBytes(out, id);
    // Low half first: 4294967301 goes out as 5, then 1, and Unpack joins them again as 5 | 1 <<
    // 32.
    PutNumber(out, static_cast<std::uint32_t>(shown_bytes));
    PutNumber(out, static_cast<std::uint32_t>(shown_bytes >> 32));
  }
  return out;
}

StoryPack Unpack(std::string_view bytes) {
  Reader in(bytes);
  if (in.Take(kMagic.size()) != kMagic) Reader::Damaged();
  StoryPack pack;
  pack.table_opened = false;
  // Kept apart from table_opened, which stays false for a missing table as well; this one catches
  // a second table item, or none at all.
  bool table_seen = false;
  while (!in.done()) {
    const auto item = static_cast<Item>(in.Take(1)[0]);
    switch (item) {
      case Item::kTable:
        if (table_seen) Reader::Damaged();
        table_seen = pack.table_opened = true;
        pack.table = in.Bytes();
        break;
      case Item::kTableMissing:
        if (table_seen) Reader::Damaged();
        table_seen = true;
        pack.table_error = in.Failure();
        break;
      case Item::kTableFailed:
        // Accepted once, and only after kTable: following kTableMissing, table_opened is still
        // false.
        if (!pack.table_opened || pack.table_error) Reader::Damaged();
        pack.table_error = in.Failure();
        break;
      case Item::kDetail: {
        // The id gets its own statement because it precedes the bytes, and the order in which a
        // call's arguments are evaluated is unspecified. When an id repeats within one kind, the
        // last item wins.
        std::string id(in.Bytes());
        pack.details.insert_or_assign(std::move(id), std::string(in.Bytes()));
        break;
      }
      case Item::kDetailError: {
        std::string id(in.Bytes());
        pack.detail_errors.insert_or_assign(std::move(id), in.Failure());
        break;
      }
      case Item::kDetailTooLong: {
        std::string id(in.Bytes());
        std::uint64_t shown_bytes = in.Number();
        shown_bytes |= std::uint64_t{in.Number()} << 32;
        pack.details_too_long.insert_or_assign(std::move(id), shown_bytes);
        break;
      }
      default:
        Reader::Damaged();
    }
  }
  if (!table_seen) Reader::Damaged();
  // An id may stand in only one of the three maps; this loop and the next compare each pair of
  // maps once.
  for (const auto& [id, error] : pack.detail_errors) {
    if (pack.details.contains(id) || pack.details_too_long.contains(id)) Reader::Damaged();
  }
  for (const auto& [id, shown_bytes] : pack.details_too_long) {
    // A size equal to the limit is refused too, since only a larger one fits this kind of item.
    if (pack.details.contains(id) || shown_bytes <= kDetailTextLimit) Reader::Damaged();
  }
  return pack;
}

}  // namespace velmora
