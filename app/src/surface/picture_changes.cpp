#include "app/src/surface/picture_changes.h"

#include <algorithm>
#include <cstring>

namespace dorvik::app {
namespace {

/// Whether luma rows 2 × `pair` and the one after, or the chroma row that they share, differ.
bool pair_differs(const AVFrame& before, const AVFrame& after, int pair) {
  for (int plane = 0; plane < 3; ++plane) {
    const bool luma = plane == 0;
    const auto width = static_cast<std::size_t>(luma ? after.width : (after.width + 1) / 2);
    const int first = luma ? 2 * pair : pair;
    const int end = luma ? std::min(first + 2, after.height) : first + 1;
    for (int row = first; row < end; ++row) {
      const std::uint8_t* old_row =
          before.data[plane] + std::ptrdiff_t{row} * before.linesize[plane];
      const std::uint8_t* new_row = after.data[plane] + std::ptrdiff_t{row} * after.linesize[plane];
      if (std::memcmp(old_row, new_row, width) != 0) return true;
    }
  }
  return false;
}

}  // namespace

Span changed_rows(const Picture& before, const Picture& after) {
  const AVFrame& old_frame = *before.frame;
  const AVFrame& new_frame = *after.frame;
  const Span all{0, new_frame.height};
  if (before.size() != after.size() || before.layout != PixelLayout::I420 ||
      after.layout != PixelLayout::I420 || before.is_full_range() != after.is_full_range() ||
      new_frame.pict_type == AV_PICTURE_TYPE_I) {
    return all;
  }
  // From both ends, each scan stopping at the first difference: while pictures move, at once.
  const int pairs = (new_frame.height + 1) / 2;
  int first = 0;
  while (first < pairs && !pair_differs(old_frame, new_frame, first)) ++first;
  if (first == pairs) return {};
  int last = pairs - 1;
  while (!pair_differs(old_frame, new_frame, last)) --last;
  const std::int64_t from = 2 * std::int64_t{first};
  return {from, std::min<std::int64_t>(2 * std::int64_t{last} + 2, new_frame.height) - from};
}

Span joined(Span a, Span b) {
  if (a.length <= 0) return b;
  if (b.length <= 0) return a;
  const std::int64_t from = std::min(a.from, b.from);
  return {from, std::max(a.from + a.length, b.from + b.length) - from};
}

Span PictureChanges::compare(const Picture& picture) {
  const Span changed = last_ ? changed_rows(*last_, picture) : Span{0, picture.frame->height};
  // Another reference to the same pixels, which the decoder no longer writes to.
  last_ = Picture{shared::AvFrame(av_frame_clone(picture.frame.get())), picture.layout};
  if (!last_->frame) last_.reset();
  return changed;
}

std::optional<PictureSize> PictureChanges::last_size() const {
  if (!last_) return std::nullopt;
  return last_->size();
}

}  // namespace dorvik::app
