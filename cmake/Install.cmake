# Installation (`cmake --install`, `make install`): the two programs, the desktop entry,
# the icons, the AppStream metainfo and the man page of velmora-cli, in the usual places;
# and the Debian package that `make package` builds from them.

install(TARGETS velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velmora_pdf LIBRARY DESTINATION ${VELMORA_MODULE_DIR})

# The man page of velmora-cli, made from its --help and --version.
find_program(HELP2MAN help2man REQUIRED)
set(VELMORA_MAN_PAGE ${CMAKE_BINARY_DIR}/man/velmora-cli.1)
add_custom_command(OUTPUT ${VELMORA_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  # Run by its bare name, so that the help names the program as users type it.
  COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:velmora-cli>:$ENV{PATH}"
          ${HELP2MAN} --no-info --section=1
          "--name=clean scanned pages for reading on screen"
          --output=${VELMORA_MAN_PAGE} velmora-cli
  DEPENDS velmora-cli
  COMMENT "Making the man page of velmora-cli"
  VERBATIM)
add_custom_target(velmora_man_page ALL DEPENDS ${VELMORA_MAN_PAGE})
install(FILES ${VELMORA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(resources ${CMAKE_SOURCE_DIR}/ui/resources)
  install(FILES ${resources}/org.example.velmora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${resources}/org.example.velmora.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${resources}/velmora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The fixed-size icons are drawn from the scalable one at build time.
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(icons "")
  foreach(size 16 22 24 32 48 64 128 256)
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/velmora.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${icon}
              ${resources}/velmora.svg
      DEPENDS ${resources}/velmora.svg
      VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(velmora_icons ALL DEPENDS ${icons})
endif()

# The Debian package. Its dependencies are the packages of the shared libraries the
# programs link, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clean scanned magazine pages for reading on screen")
set(CPACK_PACKAGE_DESCRIPTION
  "Velmora scales scanned magazine pages down, whitens or bleaches their paper,
turns them gray, shifts their base level, fills holes in dark strokes, removes
specks and applies a tone curve, and writes them as BMP, JPEG, PNG or GIF.
The window (velmora) has a live preview and speaks English and Japanese;
velmora-cli does the same work from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velmora.example.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libarchive, libtiff, libpng, giflib and zlib are opened when first used, so dpkg-shlibdeps
# does not see them: the versions are the newest that any function formats/*OnDemand.cpp
# names came with (archive_read_support_format_rar5, 3.4.0; TIFFClientOpenExt and the open
# options, 4.5.0; crc32_z, 1.2.9), or the package's own oldest for every function of the
# library (libpng16-16, giflib 5.1).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13 (>= 3.4.0), libtiff6 (>= 4.5.0), \
libpng16-16 (>= 1.6.2-1), libgif7 (>= 5.1), zlib1g (>= 1:1.2.11.dfsg)")
# Qt's own dialogs in Japanese, and a Japanese font for the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-ipafont-gothic")
include(CPack)
