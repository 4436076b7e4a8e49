// Files compiled into the program by CMake's `dorvik_embed`.
#pragma once

#include <span>
#include <string_view>

namespace dorvik {

struct EmbeddedFile {
  std::string_view name;
  std::string_view contents;
};

}  // namespace dorvik
