# How a Linux desktop gets the program: the executable, its translations, a desktop entry, AppStream
# metadata and icons at the places the freedesktop.org specifications name, and a Debian package of the same.
include(GNUInstallDirs)

set(QUILLO_APP_ID org.quillo.Quillo)

install(TARGETS quillo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs the window runs, which no user starts: the video thumbnails' maker.
set(QUILLO_INSTALL_HELPERS ${CMAKE_INSTALL_LIBEXECDIR}/quillo)
install(TARGETS quillo-thumbnailer RUNTIME DESTINATION ${QUILLO_INSTALL_HELPERS})
# A stripped install (`cmake --install --strip`, and the package, which strips) also drops the compiler's notes
# and version comment, as Debian's own strip does: the strip CMake runs leaves them in.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quillo>\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILLO_INSTALL_HELPERS}/$<TARGET_FILE_NAME:quillo-thumbnailer>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
# In the build tree the window finds them beside itself; once installed, at this path from its folder.
file(RELATIVE_PATH quillo_helpers_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${QUILLO_INSTALL_HELPERS})
set_property(SOURCE medialib/browser/VideoThumbnailGenerator.cpp TARGET_DIRECTORY quillo_browser APPEND PROPERTY
  COMPILE_DEFINITIONS QUILLO_HELPERS_FROM_BIN="${quillo_helpers_from_bin}")
# "language/Lang_%1" is looked for beside the executable in the build tree and in the program's data folder
# once installed (StartupHelpers.cpp).
set(QUILLO_INSTALL_LANGUAGE_PARENT ${CMAKE_INSTALL_DATADIR}/quillo)
install(FILES ${quillo_qm_files} DESTINATION ${QUILLO_INSTALL_LANGUAGE_PARENT}/language)
install(FILES resources/desktop/${QUILLO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(resources/desktop/${QUILLO_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/${QUILLO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${QUILLO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 64 128 256)
  install(FILES resources/desktop/icons/${size}x${size}/${QUILLO_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

file(RELATIVE_PATH quillo_language_parent_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${QUILLO_INSTALL_LANGUAGE_PARENT})
set_property(SOURCE app/StartupHelpers.cpp TARGET_DIRECTORY quillo_app APPEND PROPERTY COMPILE_DEFINITIONS
  QUILLO_LANGUAGE_PARENT_FROM_BIN="${quillo_language_parent_from_bin}")

# Debian's documentation files: the copyright notes (the licences of what the program links and loads), the
# changelog and the manual page, compressed as Debian keeps them. The changelog's date is the release's.
set(QUILLO_PACKAGE_MAINTAINER "The Quillo developers <developers@quillo.org>" CACHE STRING
  "Name and address of whoever builds and answers for the Debian package")
execute_process(COMMAND date --utc --rfc-email --date=${QUILLO_RELEASE_DATE}
  OUTPUT_VARIABLE QUILLO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(quillo_doc_folder ${CMAKE_BINARY_DIR}/doc)
configure_file(resources/debian/copyright.in ${quillo_doc_folder}/copyright @ONLY)
configure_file(resources/debian/changelog.in ${quillo_doc_folder}/changelog @ONLY)
configure_file(resources/man/quillo.1 ${quillo_doc_folder}/quillo.1 @ONLY)
# No name and no time stamp in the gzip header, so that the same text always gives the same file.
execute_process(COMMAND gzip -9nkf ${quillo_doc_folder}/changelog ${quillo_doc_folder}/quillo.1
  COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${quillo_doc_folder}/copyright ${quillo_doc_folder}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillo)
install(FILES ${quillo_doc_folder}/quillo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME quillo)
set(CPACK_PACKAGE_VENDOR "The Quillo developers")
set(CPACK_PACKAGE_CONTACT "${QUILLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [=[
Quillo shows the live picture of a USB document camera in front of a class,
with drawing over the picture, zoom, rotation, mirroring and freezing, and the
camera's own adjustments. It takes snapshots, full-screen grabs and time-lapse
series, records the screen with the microphone, keeps a media library with
keywords, thumbnails and video playback, and publishes photos and videos to
online services.]=])
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_LICENSE GPL-3.0-or-later)
# The libraries the executable links are found by dpkg-shlibdeps; the Qt and GStreamer plugins are loaded at
# run time and so are named here: the keyword index's database driver, the TIFF and other picture readers,
# and what plays and records sound and video (the .wmv files' demuxer is among the "ugly" plugins). The X11
# platform plugin comes with libqt6gui6, which the executable links. So are the certificate authorities the
# online services' HTTPS is checked against: Qt's TLS backend reads them from /etc/ssl/certs, and neither Qt
# nor OpenSSL depends on the package that puts them there, so without it every sign-in and upload fails.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, qt6-image-formats-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, ca-certificates")
# What the program reaches only while it runs, and does without: the desktop's opener for the sign-in and
# grading pages, a font metric-compatible with the family the program sets, and a sound server for the
# microphone and for playback.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-crosextra-carlito, pulseaudio | pipewire-pulse")
include(CPack)
