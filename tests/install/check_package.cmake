# Builds the Debian package into a scratch folder and checks it: the programs and their
# files inside, dependencies on the runtime libraries the programs link (never on a -dev
# package), and the packed velmora-cli running.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -DGUI=ON|OFF -P check_package.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB debs "${WORK_DIR}/velmora_${VERSION}_*.deb")
if(NOT result EQUAL 0 OR NOT debs)
  message(FATAL_ERROR "cpack made no velmora_${VERSION}_*.deb:\n${out}${err}")
endif()
list(GET debs 0 deb)

execute_process(COMMAND dpkg-deb --field "${deb}" Depends OUTPUT_VARIABLE depends)
set(libraries libc6 libstdc\\+\\+6 libjpeg62-turbo libpng16-16 libgif7 zlib1g libtiff6 libarchive13
              libqpdf29)
if(GUI)
  list(APPEND libraries libqt6core6 libqt6gui6 libqt6widgets6)
endif()
foreach(library ${libraries})
  if(NOT depends MATCHES "(^|, )${library} \\(>[=>] ")
    message(FATAL_ERROR "the package does not depend on ${library}: ${depends}")
  endif()
endforeach()
if(depends MATCHES "-dev")
  message(FATAL_ERROR "the package depends on a development package: ${depends}")
endif()

execute_process(COMMAND dpkg-deb --contents "${deb}" OUTPUT_VARIABLE contents)
set(files ./usr/bin/velmora-cli ./usr/share/man/man1/velmora-cli.1)
if(GUI)
  list(APPEND files ./usr/bin/velmora ./usr/share/applications/org.example.velmora.desktop
       ./usr/share/metainfo/org.example.velmora.metainfo.xml
       ./usr/share/icons/hicolor/256x256/apps/velmora.png
       ./usr/share/icons/hicolor/scalable/apps/velmora.svg)
endif()
foreach(f ${files})
  string(REPLACE "+" "\\+" pattern "${f}")
  if(NOT contents MATCHES " ${pattern}\n")
    message(FATAL_ERROR "${f} is not in the package:\n${contents}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb --extract "${deb}" "${WORK_DIR}/root" RESULT_VARIABLE result)
execute_process(COMMAND "${WORK_DIR}/root/usr/bin/velmora-cli" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out MATCHES "^velmora-cli ${VERSION}\n")
  message(FATAL_ERROR "the packed velmora-cli does not run: ${result} ${out}")
endif()
