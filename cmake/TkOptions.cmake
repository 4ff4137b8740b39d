# Compiler settings shared by every target of the project.

add_library(tk_options INTERFACE)
target_compile_options(tk_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wcast-qual -Wformat=2 -Wundef -Wnon-virtual-dtor -Wimplicit-fallthrough)

if(WIN32)
  # Programs must run under Wine without the compiler's runtime DLLs.
  target_link_options(tk_options INTERFACE -static -static-libgcc -static-libstdc++)
  # __MINGW_USE_VC2005_COMPAT: a 64-bit time_t in the 32-bit build as well, so
  # that no time value of the toolkit stops in January 2038.
  target_compile_definitions(tk_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                             __MINGW_USE_VC2005_COMPAT)
endif()

if(TK_SANITIZE)
  set(_tk_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(tk_options INTERFACE ${_tk_san})
  target_link_options(tk_options INTERFACE ${_tk_san})
endif()

# Fuzz builds instrument every library for libFuzzer's coverage; only the
# fuzz targets themselves link libFuzzer's main.
if(TK_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TK_BUILD_FUZZ needs clang (use the fuzz preset)")
  endif()
  target_compile_options(tk_options INTERFACE -fsanitize=fuzzer-no-link)
  # The public-key library builds its table of small primes at compile
  # time, beyond clang's default number of constexpr steps.
  target_compile_options(tk_options INTERFACE -fconstexpr-steps=50000000)
endif()

# Links the current source folder into a library's include root, at its
# path under src/.
function(_tk_link_folder name)
  file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(_root "${PROJECT_BINARY_DIR}/include/${name}")
  get_filename_component(_parent "${_root}/${_rel}" DIRECTORY)
  file(MAKE_DIRECTORY "${_parent}")
  if(NOT IS_SYMLINK "${_root}/${_rel}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${_root}/${_rel}" SYMBOLIC)
  endif()
endfunction()

# tk_library(<name> <sources...> [DEPS <targets...>] [SYSTEM_LIBS <libs...>])
# One static library per layer; headers sit beside their sources and are
# included by their path under src/ ("cipher/digest/sha1.h"). A library sees
# only its own folder and those of the libraries it links: its include root is
# a folder of the build tree holding one link to its own source folder, so an
# include that points up the layer order does not compile.
function(tk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  _tk_link_folder(${name})
  target_include_directories(${name} PUBLIC "${PROJECT_BINARY_DIR}/include/${name}")
  target_link_libraries(${name} PUBLIC tk_options ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
endfunction()

# tk_library_sources(<name> <sources...>)
# Adds a folder's sources to a library made elsewhere (one library spanning
# several folders, such as the toolkit's storage and services) and links the
# folder into that library's include root.
function(tk_library_sources name)
  target_sources(${name} PRIVATE ${ARGN})
  _tk_link_folder(${name})
endfunction()
