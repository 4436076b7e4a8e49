// Draws pictures with OpenGL 3.2. Main thread only, with the same context current at every call.
#pragma once

#include <array>
#include <optional>

#include "app/src/decode/decoder.h"
#include "app/src/surface/geometry.h"

namespace dorvik::app {

/// Its GL objects belong to the context, and go with it.
class Painter {
 public:
  static Result<Painter> create();

  /// Makes this the picture to draw. Its pixels are not needed afterwards. It differs from the
  /// picture before only in the `changed` rows, so only those are uploaded.
  Result<> upload(const Picture& picture, Span changed);

  /// Needs no context.
  void forget_picture() { has_picture_ = false; }

  /// The background, and on it the picture if there is one, in the canvas's `rows` alone, counted
  /// from its top: the rest of the buffer keeps what was drawn there before.
  void draw(Canvas canvas, const std::optional<VideoRect>& rect, Span rows) const;

 private:
  Painter() = default;

  void draw_picture(Canvas canvas, const std::optional<VideoRect>& rect) const;

  unsigned program_ = 0;
  int full_range_uniform_ = 0;
  unsigned vertex_array_ = 0;
  /// Y, U and V, each bound to the texture unit of its index.
  std::array<unsigned, 3> textures_{};
  PictureSize texture_size_;
  bool has_picture_ = false;
  bool full_range_ = false;
};

}  // namespace dorvik::app
