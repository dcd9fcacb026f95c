# Shared by the main build and the separate clang build of the fuzz targets.
include_guard(GLOBAL)

set(KORVANE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(KORVANE_ROOT ${KORVANE_ROOT} ABSOLUTE)

set(KORVANE_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wsuggest-override)
if(KORVANE_WERROR)
  list(APPEND KORVANE_WARNINGS -Werror)
endif()

if(KORVANE_SANITIZE)
  add_compile_options(-fsanitize=${KORVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KORVANE_SANITIZE})
endif()

# What every test runs under, set on each CTest entry so that ctest alone gives
# what scripts/test gives in any terminal: SDL's dummy video and audio drivers
# (a test with its own Xvfb switches to x11 there).
set(KORVANE_TEST_ENVIRONMENT SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS iostreams)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL IMPORTED_TARGET sdl)
find_library(SDL_NET_LIBRARY NAMES SDL_net)
pkg_check_modules(SDL_IMAGE IMPORTED_TARGET SDL_image)
pkg_check_modules(SDL_MIXER IMPORTED_TARGET SDL_mixer)
pkg_check_modules(SDL_TTF IMPORTED_TARGET SDL_ttf)
# The length an Ogg sound declares, asked before the mixer decodes it whole; the tests make such files.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile ogg)

# korvane_library(<name> DIRS <dir>... [DEPS <target>...] [EXCLUDE <file>...] [EXCLUDE_DIRS <dir>...])
# One static library per layer, made of every .cpp in its directories, so a new
# source file needs no build change.
function(korvane_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;EXCLUDE;EXCLUDE_DIRS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${KORVANE_ROOT}/src/${dir}/*.cpp ${KORVANE_ROOT}/src/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${KORVANE_ROOT}/src/${ex})
  endforeach()
  foreach(ex ${ARG_EXCLUDE_DIRS})
    list(FILTER sources EXCLUDE REGEX "^${KORVANE_ROOT}/src/${ex}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${KORVANE_ROOT}/src)
    target_compile_options(${name} PRIVATE ${KORVANE_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${KORVANE_ROOT}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# korvane_catalogues(<target> <source dir> <output dir>)
# Builds <source dir>/<domain>/<lang>.po into <output dir>/<lang>/LC_MESSAGES/<domain>.mo.
function(korvane_catalogues target srcdir outdir)
  find_program(MSGFMT msgfmt REQUIRED)
  file(GLOB_RECURSE pos CONFIGURE_DEPENDS ${srcdir}/*.po)
  set(outputs)
  foreach(po ${pos})
    get_filename_component(lang ${po} NAME_WE)
    get_filename_component(ddir ${po} DIRECTORY)
    get_filename_component(domain ${ddir} NAME)
    set(mo ${outdir}/${lang}/LC_MESSAGES/${domain}.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}/${lang}/LC_MESSAGES
      COMMAND ${MSGFMT} --check -o ${mo} ${po}
      DEPENDS ${po} VERBATIM)
    list(APPEND outputs ${mo})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
