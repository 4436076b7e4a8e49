# Run by dorvik_embed: writes OUTPUT, in which FUNCTION returns the FILES under BASE.

set(entries "")
foreach(name IN LISTS FILES)
  file(READ ${BASE}/${name} hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  string(APPEND entries "      {\"${name}\", \"${escaped}\"sv},\n")
endforeach()
string(REGEX MATCH "^(.*)::([^:]+)$" qualified ${FUNCTION})

file(WRITE ${OUTPUT} "#include \"base/src/embedded.h\"

namespace ${CMAKE_MATCH_1} {
std::span<const EmbeddedFile> ${CMAKE_MATCH_2}() {
  using namespace std::string_view_literals;
  static constexpr EmbeddedFile kFiles[] = {
${entries}  };
  return kFiles;
}
}
")
