# The interface fonts are the system's DejaVu fonts (Debian's fonts-dejavu-core,
# installed by scripts/setup), linked into fonts/ of the data directory at
# configure time. The links are git-ignored: no font file lives in the tree.
set(KORVANE_FONT_SOURCE_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Where the DejaVu fonts are installed")
set(KORVANE_FONTS DejaVuSans.ttf DejaVuSerif.ttf)
file(MAKE_DIRECTORY ${KORVANE_ROOT}/fonts)
foreach(font ${KORVANE_FONTS})
  set(from ${KORVANE_FONT_SOURCE_DIR}/${font})
  set(to ${KORVANE_ROOT}/fonts/${font})
  if(EXISTS ${from})
    file(CREATE_LINK ${from} ${to} SYMBOLIC)
  else()
    message(WARNING "${from} not found: run scripts/setup; text will not be drawn")
  endif()
endforeach()
