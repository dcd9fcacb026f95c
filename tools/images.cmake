# The placeholder pictures: the PNG writer (also used by the media tests to
# make their own pictures) and the generator run at build time.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)

add_library(korvane_png STATIC ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp)
target_include_directories(korvane_png PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(korvane_png PRIVATE ${KORVANE_WARNINGS})
target_link_libraries(korvane_png PUBLIC PkgConfig::PNG PRIVATE korvane_kvl)

add_executable(make_placeholders ${CMAKE_CURRENT_LIST_DIR}/make_placeholders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placeholder_units.cpp)
target_compile_options(make_placeholders PRIVATE ${KORVANE_WARNINGS})
target_link_libraries(make_placeholders PRIVATE korvane_png)

# The placeholder pictures (not kept in git).
set(placeholder_images_stamp ${CMAKE_BINARY_DIR}/placeholder_images.stamp)
add_custom_command(OUTPUT ${placeholder_images_stamp}
  COMMAND make_placeholders ${KORVANE_ROOT}/data/core
  COMMAND ${CMAKE_COMMAND} -E touch ${placeholder_images_stamp}
  DEPENDS make_placeholders ${placeholder_unit_files}
  COMMENT "Writing placeholder pictures into data/core/images"
  VERBATIM)
add_custom_target(placeholder_images ALL DEPENDS ${placeholder_images_stamp})
