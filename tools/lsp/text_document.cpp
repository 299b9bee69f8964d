#include "tools/lsp/text_document.h"

#include "display/display_text.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace velmora::lsp {

namespace {

std::size_t OffsetOf(const Unencodable& u) { return u.offset; }
std::size_t OffsetOf(std::size_t raw) { return raw; }
Unencodable Moved(const Unencodable& u, std::size_t to) { return {to, u.code_point}; }
std::size_t Moved(std::size_t, std::size_t to) { return to; }

// The marks of bytes an edit replaced [begin, end) with `inserted` (whose
// own marks count from 0): those before it, the inserted ones, and those
// after it moved by the change in size.
template <typename Mark>
std::vector<Mark> Edited(const std::vector<Mark>& marks, std::size_t begin, std::size_t end,
                         const std::vector<Mark>& inserted, std::size_t inserted_size) {
  std::vector<Mark> out;
  out.reserve(marks.size() + inserted.size());
  for (const Mark& m : marks) {
    if (OffsetOf(m) < begin) out.push_back(m);
  }
  for (const Mark& m : inserted) out.push_back(Moved(m, OffsetOf(m) + begin));
  for (const Mark& m : marks) {
    if (OffsetOf(m) >= end) out.push_back(Moved(m, OffsetOf(m) - (end - begin) + inserted_size));
  }
  return out;
}

}  // namespace

TextDocument::TextDocument(Cp932Bytes text, Units units)
    : bytes_(std::make_shared<std::string>(std::move(text.bytes))),
      unencodable_(std::move(text.unencodable)),
      raw_(std::move(text.raw)),
      units_(units) {
  starts_.push_back(0);
  FindStarts(0, bytes_->size(), starts_);
}

void TextDocument::FindStarts(std::size_t from, std::size_t to, std::vector<std::size_t>& out) const {
  // A line starts after an LF, and after a CR that no LF follows.
  for (std::size_t q = from + 1; q <= to && q <= bytes_->size(); ++q) {
    const char before = (*bytes_)[q - 1];
    if (before == '\n' || (before == '\r' && (q == bytes_->size() || (*bytes_)[q] != '\n'))) out.push_back(q);
  }
}

std::size_t TextDocument::LineEnd(std::uint32_t n) const {
  std::size_t end = n + 1 < starts_.size() ? starts_[n + 1] : bytes_->size();
  if (end > starts_[n] && n + 1 < starts_.size()) {
    --end;  // the LF or the lone CR
    if ((*bytes_)[end] == '\n' && end > starts_[n] && (*bytes_)[end - 1] == '\r') --end;
  }
  return end;
}

std::uint32_t TextDocument::LineOf(std::size_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::uint32_t>(std::distance(starts_.begin(), after) - 1);
}

template <typename Visit>
void TextDocument::ForEachCharacter(std::size_t begin, std::size_t end, Visit&& visit) const {
  const std::string_view text = std::string_view(*bytes_).substr(begin, end - begin);
  auto stand_in = std::lower_bound(unencodable_.begin(), unencodable_.end(), begin,
                                   [](const Unencodable& u, std::size_t at) { return u.offset < at; });
  const auto width = [this](char32_t c) { return units_ == Units::kUtf8 ? Utf8Units(c) : Utf16Units(c); };
  const auto visit_at = [&](std::size_t at, char32_t c) {
    while (stand_in != unencodable_.end() && stand_in->offset < at) ++stand_in;
    if (stand_in != unencodable_.end() && stand_in->offset == at) c = stand_in->code_point;
    return visit(at, width(c));
  };
  if (IsAscii(text)) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!visit_at(begin + i, static_cast<char32_t>(text[i]))) return;
    }
    return;
  }
  // Between the bytes the editor holds as bytes, the characters its text
  // encoded to, each whole, so that no pair is read across a raw byte.
  auto raw = std::lower_bound(raw_.begin(), raw_.end(), begin);
  for (std::size_t at = begin; at < end;) {
    if (raw != raw_.end() && *raw == at) {
      if (!visit(at, 1)) return;
      ++raw;
      ++at;
      continue;
    }
    const std::size_t stop = raw != raw_.end() && *raw < end ? *raw : end;
    const std::string_view run = std::string_view(*bytes_).substr(at, stop - at);
    for (const Cp932Character& c : Cp932Characters(run)) {
      if (!visit_at(at + c.offset, c.code_point)) return;
    }
    at = stop;
  }
}

std::size_t TextDocument::OffsetOf(Position position) const {
  if (position.line >= starts_.size()) return bytes_->size();
  const std::size_t begin = starts_[position.line];
  const std::size_t end = LineEnd(position.line);
  std::size_t found = end;
  std::uint32_t units = 0;
  ForEachCharacter(begin, end, [&](std::size_t at, std::uint32_t width) {
    if (units + width > position.character) {
      found = at;
      return false;
    }
    units += width;
    return true;
  });
  return found;
}

Position TextDocument::PositionOf(std::size_t offset) const {
  offset = std::min(offset, bytes_->size());
  const std::uint32_t line = LineOf(offset);
  const std::size_t end = std::min(offset, LineEnd(line));
  std::uint32_t units = 0;
  ForEachCharacter(starts_[line], end, [&](std::size_t, std::uint32_t width) {
    units += width;
    return true;
  });
  return {line, units};
}

void TextDocument::Replace(std::size_t begin, std::size_t end, std::string_view utf8, char32_t raw_base) {
  end = std::min(end, bytes_->size());
  begin = std::min(begin, end);
  Cp932Bytes inserted = EncodeCp932(utf8, raw_base);
  const std::size_t size = inserted.bytes.size();
  const std::size_t inserted_end = begin + size;
  const auto shifted = [&](std::size_t at) { return at - (end - begin) + size; };
  unencodable_ = Edited(unencodable_, begin, end, inserted.unencodable, size);
  raw_ = Edited(raw_, begin, end, inserted.raw, size);

  // Line starts before the line holding byte begin - 1 cannot change, nor
  // can those after the old end + 1, which only move; the rest are found again.
  const std::size_t keep_to = starts_[LineOf(begin == 0 ? 0 : begin - 1)];
  std::vector<std::size_t> starts;
  starts.reserve(starts_.size() + 8);
  for (const std::size_t s : starts_) {
    if (s > keep_to) break;
    starts.push_back(s);
  }
  const std::vector<std::size_t> old = std::move(starts_);
  // A story still reading the bytes keeps them as they were. One on another
  // thread lets go of them with a release: the fence orders its last read
  // before this write.
  const bool shared = bytes_.use_count() > 1;
  if (!shared) std::atomic_thread_fence(std::memory_order_acquire);
  const std::size_t edited_size = bytes_->size() - (end - begin) + size;
  if (shared || edited_size > bytes_->capacity()) {
    // The edited text in a buffer of its own, a little larger than it: the
    // string's own growth would double a whole table's room for one typed
    // character, and keep it.
    auto edited = std::make_shared<std::string>();
    edited->reserve(edited_size + edited_size / 16 + 64);
    edited->append(*bytes_, 0, begin).append(inserted.bytes).append(*bytes_, end);
    bytes_ = std::move(edited);
  } else {
    bytes_->replace(begin, end - begin, inserted.bytes);
  }
  FindStarts(keep_to, inserted_end, starts);
  for (auto s = std::upper_bound(old.begin(), old.end(), end); s != old.end(); ++s) starts.push_back(shifted(*s));
  starts_ = std::move(starts);
}

}  // namespace velmora::lsp
