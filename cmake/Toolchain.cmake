# Language level, warnings, hardening and sanitizers, for every target alike.

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(CCACHE ccache)
if(CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()
find_program(MOLD mold)
if(MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Designated initializers leave members out on purpose.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports impossible overlaps inside std::string's own concatenation (GCC bug 105329).
  add_compile_options(-Wno-restrict)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL Clang)
  # clang holds it against us that libstdc++ 12's stable_sort calls a deprecated function.
  add_compile_options(-Wno-deprecated-declarations)
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -fstack-clash-protection)
add_compile_definitions(_GLIBCXX_ASSERTIONS $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro,-z,now,-z,noexecstack,--as-needed)

set(DORVIK_SANITIZERS "" CACHE STRING "What to pass to -fsanitize=, if anything")
if(DORVIK_SANITIZERS)
  add_compile_options(-fsanitize=${DORVIK_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${DORVIK_SANITIZERS})
endif()
if(DORVIK_SANITIZERS MATCHES undefined AND CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  # WebKit would otherwise call our checked copies of the standard library's inline functions, which
  # reject its objects because it is built without RTTI.
  add_link_options(LINKER:--exclude-libs,ALL)
endif()
if(DORVIK_SANITIZERS STREQUAL thread)
  # Asio uses fences, which ThreadSanitizer warns that it does not model.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
endif()
