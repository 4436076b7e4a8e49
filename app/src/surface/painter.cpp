#include "app/src/surface/painter.h"

#include <algorithm>
#include <string>

#include <epoxy/gl.h>

#include "base/src/text.h"

namespace dorvik::app {
namespace {

/// A strip of four vertices without any data, with the picture's first row at the top.
constexpr const char* kVertexShader = R"(#version 150
out vec2 uv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

/// BT.709 to RGB.
constexpr const char* kFragmentShader = R"(#version 150
uniform sampler2D y, u, v;
uniform int full;
in vec2 uv;
out vec4 color;
void main() {
    float Y = texture(y, uv).r;
    float U = texture(u, uv).r - 0.5;
    float V = texture(v, uv).r - 0.5;
    if (full == 0) {
        Y = (Y - 16.0 / 255.0) * (255.0 / 219.0);
        U *= 255.0 / 224.0;
        V *= 255.0 / 224.0;
    }
    color = vec4(Y + 1.5748 * V, Y - 0.1873 * U - 0.4681 * V, Y + 1.8556 * U, 1.0);
})";

constexpr std::array kPlaneUniforms = {"y", "u", "v"};

/// `read` is `glGetShaderInfoLog` or `glGetProgramInfoLog`.
std::string info_log(auto read, GLuint object) {
  constexpr GLsizei kLongestLog = 1024;
  std::string text(kLongestLog, '\0');
  GLsizei length = 0;
  read(object, kLongestLog, &length, text.data());
  text.resize(std::clamp(length, 0, kLongestLog));
  return std::string(trim(utf8_lossy(text)));
}

Result<> attach_shader(GLuint program, GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) return fail("the shader: {}", info_log(glGetShaderInfoLog, shader));
  glAttachShader(program, shader);
  glDeleteShader(shader);
  return {};
}

Result<GLuint> link_program() {
  const GLuint program = glCreateProgram();
  auto attached = attach_shader(program, GL_VERTEX_SHADER, kVertexShader);
  if (attached) attached = attach_shader(program, GL_FRAGMENT_SHADER, kFragmentShader);
  if (!attached) return fail(attached);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return fail("the program: {}", info_log(glGetProgramInfoLog, program));
  return program;
}

GLuint make_texture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

}  // namespace

Result<Painter> Painter::create() {
  const auto program = link_program();
  if (!program) return fail(program);
  Painter painter;
  painter.program_ = *program;
  painter.full_range_uniform_ = glGetUniformLocation(*program, "full");
  glUseProgram(*program);
  for (int plane = 0; plane < std::ssize(kPlaneUniforms); ++plane) {
    glUniform1i(glGetUniformLocation(*program, kPlaneUniforms[plane]), plane);
    painter.textures_[plane] = make_texture();
  }
  glGenVertexArrays(1, &painter.vertex_array_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (const GLenum code = glGetError()) return fail("GL error {:#x} setting up", code);
  return painter;
}

Result<> Painter::upload(const Picture& picture, Span changed) {
  if (picture.layout != PixelLayout::I420) return fail("{} pictures are not drawn", picture.layout);
  const AVFrame& frame = *picture.frame;
  const bool refill = has_picture_ && picture.size() == texture_size_;
  // Chroma rows each serve two rows of the picture, and a change starts at an even row.
  const Span rows = refill ? changed : Span{0, frame.height};
  for (int plane = 0; plane < std::ssize(textures_); ++plane) {
    const bool chroma = plane > 0;
    const int width = chroma ? (frame.width + 1) / 2 : frame.width;
    const auto first = static_cast<int>(chroma ? rows.from / 2 : rows.from);
    const auto end =
        static_cast<int>(chroma ? (rows.from + rows.length + 1) / 2 : rows.from + rows.length);
    const std::uint8_t* pixels = frame.data[plane] + std::ptrdiff_t{first} * frame.linesize[plane];
    glActiveTexture(GL_TEXTURE0 + plane);
    glBindTexture(GL_TEXTURE_2D, textures_[plane]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, frame.linesize[plane]);
    if (refill) {
      if (end > first) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width, end - first, GL_RED, GL_UNSIGNED_BYTE,
                        pixels);
      }
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, end, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    }
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (const GLenum code = glGetError()) {
    return fail("GL error {:#x} uploading {}x{}", code, frame.width, frame.height);
  }
  texture_size_ = picture.size();
  full_range_ = picture.is_full_range();
  has_picture_ = true;
  return {};
}

void Painter::draw(Canvas canvas, const std::optional<VideoRect>& rect, Span rows) const {
  // GL counts rows from the bottom.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, static_cast<GLint>(canvas.height - rows.from - rows.length), canvas.width,
            static_cast<GLsizei>(rows.length));
  glViewport(0, 0, canvas.width, canvas.height);
  glClearColor(kBackdrop.red / 255.F, kBackdrop.green / 255.F, kBackdrop.blue / 255.F, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (has_picture_) draw_picture(canvas, rect);
  glDisable(GL_SCISSOR_TEST);
}

void Painter::draw_picture(Canvas canvas, const std::optional<VideoRect>& rect) const {
  const auto [left, bottom, width, height] = fit_picture(texture_size_, rect, canvas);
  // A negative size is a GL error, which the next upload would take for its own.
  if (width <= 0 || height <= 0) return;
  glViewport(left, bottom, width, height);
  glUseProgram(program_);
  glUniform1i(full_range_uniform_, full_range_);
  glBindVertexArray(vertex_array_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace dorvik::app
