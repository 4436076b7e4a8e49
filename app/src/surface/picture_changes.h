// Which rows of a decoded picture differ from the picture before it, so that only those are
// converted and drawn again. One thread at a time.
#pragma once

#include <optional>

#include "app/src/decode/decoder.h"
#include "app/src/surface/geometry.h"

namespace dorvik::app {

/// The rows of `after` in which it differs from `before`, from the first that does to the last;
/// empty where none does, and all of them for a keyframe or a picture of another size or range.
/// Rows go in pairs, which share their chroma.
Span changed_rows(const Picture& before, const Picture& after);

/// The smallest run that holds both.
Span joined(Span a, Span b);

/// Keeps the last picture that it was shown, to compare the next with.
class PictureChanges {
 public:
  /// The rows in which `picture` differs from the one before, all of them for the first.
  Span compare(const Picture& picture);

  /// Of the last picture compared, if any.
  std::optional<PictureSize> last_size() const;

  void forget() { last_.reset(); }

 private:
  std::optional<Picture> last_;
};

}  // namespace dorvik::app
