# Installs the build into a scratch root (DESTDIR) and checks what lands there: every
# file in its place, the desktop entry and the metainfo valid, the icons of the size their
# folder says, the man page made from the help, and the installed velmora-cli running.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -DGUI=ON|OFF -P check_install.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK_DIR}
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(root "${WORK_DIR}/usr")

set(expected bin/velmora-cli share/man/man1/velmora-cli.1)
set(icon_sizes 16 22 24 32 48 64 128 256)
if(GUI)
  list(APPEND expected bin/velmora share/applications/org.example.velmora.desktop
       share/metainfo/org.example.velmora.metainfo.xml
       share/icons/hicolor/scalable/apps/velmora.svg)
  foreach(size ${icon_sizes})
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/velmora.png)
  endforeach()
endif()
foreach(f ${expected})
  if(NOT EXISTS "${root}/${f}")
    message(FATAL_ERROR "not installed: /usr/${f}")
  endif()
endforeach()

function(run_ok)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The installed command-line tool runs and knows its version.
run_ok("${root}/bin/velmora-cli" --version)
if(NOT out MATCHES "^velmora-cli ${VERSION}\n")
  message(FATAL_ERROR "velmora-cli --version printed \"${out}\"")
endif()

# The man page is the help in man's shape.
file(READ "${root}/share/man/man1/velmora-cli.1" man)
if(NOT man MATCHES "\\.TH VELMORA-CLI \"1\"" OR NOT man MATCHES "\\\\-\\\\-format"
   OR NOT man MATCHES "${VERSION}")
  message(FATAL_ERROR "the man page does not hold the help of velmora-cli")
endif()

if(GUI)
  run_ok(desktop-file-validate "${root}/share/applications/org.example.velmora.desktop")
  run_ok(appstreamcli validate --no-net --pedantic
         "${root}/share/metainfo/org.example.velmora.metainfo.xml")
  # A PNG's width and height are the two big-endian words after "IHDR".
  foreach(size ${icon_sizes})
    set(icon "${root}/share/icons/hicolor/${size}x${size}/apps/velmora.png")
    file(READ "${icon}" head LIMIT 24 HEX)
    math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${side}" 2 -1 side)
    string(LENGTH "${side}" n)
    while(n LESS 8)
      string(PREPEND side 0)
      math(EXPR n "${n} + 1")
    endwhile()
    string(TOLOWER "89504e470d0a1a0a0000000d49484452${side}${side}" want)
    if(NOT head STREQUAL want)
      message(FATAL_ERROR "${icon} is not a ${size} x ${size} PNG")
    endif()
  endforeach()
  # The installed window program starts (and refuses a language it does not speak).
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                          "${root}/bin/velmora" --lang xx
                  RESULT_VARIABLE result ERROR_VARIABLE err)
  if(NOT result EQUAL 2 OR NOT err MATCHES "--lang")
    message(FATAL_ERROR "the installed velmora did not run: ${result} ${err}")
  endif()
endif()

# The installed velmora-cli finds its PDF module: a folder of one page becomes a PDF pack.
# The page is a 2 x 2 BMP of gray pixels.
file(MAKE_DIRECTORY "${WORK_DIR}/pages/scans" "${WORK_DIR}/pages/out")
execute_process(
  COMMAND printf "BM\\106\\0\\0\\0\\0\\0\\0\\0\\66\\0\\0\\0\\50\\0\\0\\0\\2\\0\\0\\0\\2\\0\\0\\0\\1\\0\\30\\0\\0\\0\\0\\0\\20\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\200\\200\\200\\200\\200\\200\\0\\0\\200\\200\\200\\200\\200\\200\\0\\0"
  OUTPUT_FILE "${WORK_DIR}/pages/scans/page.bmp")
run_ok("${root}/bin/velmora-cli" "${WORK_DIR}/pages/scans" -o "${WORK_DIR}/pages/out" --pack pdf
       --scale 100 --format jpeg)
file(READ "${WORK_DIR}/pages/out/scans.pdf" pdf LIMIT 5 HEX)
if(NOT pdf STREQUAL "255044462d")  # %PDF-
  message(FATAL_ERROR "the installed velmora-cli wrote no PDF pack")
endif()
