# Installation beyond the two programs, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(KS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/skalitor)

# Manual pages and the changelog are installed compressed, as Debian wants them; -n leaves the
# name and the time out, so the same text always gives the same file. Their folder is made
# here: Ninja makes an output's folder by itself, Make does not.
set(ks_compressed_dir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${ks_compressed_dir})
set(ks_compressed)
foreach(name ks.1 ks-scalesim.1 changelog)
    set(compressed ${ks_compressed_dir}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/${name} > ${compressed}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${name} VERBATIM)
    list(APPEND ks_compressed ${compressed})
endforeach()
add_custom_target(ks_compressed_docs ALL DEPENDS ${ks_compressed})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/skalitor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/skalitor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${ks_compressed_dir}/ks.1.gz ${ks_compressed_dir}/ks-scalesim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/ks.ini.example ${PROJECT_SOURCE_DIR}/README.md
              ${CMAKE_CURRENT_LIST_DIR}/copyright ${ks_compressed_dir}/changelog.gz
        DESTINATION ${KS_DOC_DIR})
# the README's picture, where its link points
# every picture the README shows, so that the installed README shows them too
install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot.png ${PROJECT_SOURCE_DIR}/docs/reading.png
    ${PROJECT_SOURCE_DIR}/docs/trend.png DESTINATION ${KS_DOC_DIR}/docs)

set(CPACK_PACKAGE_NAME skalitor)
set(CPACK_PACKAGE_VENDOR "Skalitor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test console for weighing scales on a serial line")
# Debian shows the lines as they are: each one at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Skalitor (ks) sends a scale's query, shows every byte that comes back with the
control bytes made visible, cuts the bytes into packets by idle time, repeats
a query at an interval, answers as the scale itself and scans 120 line
settings until the scale's answer appears. Its window is in Hungarian.

ks-scalesim plays a scale on a pseudo-terminal, from a preset or from a record
of a session taken with ks --log, so the console can be tried without one.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Skalitor developers <skalitor@example.org>")
# The package is made by the program's own developers, so it is a native one: its version is
# the program's, without a revision, and its changelog is changelog.gz.
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Qt's own texts (context menus, standard buttons) in Hungarian, like the rest of the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The Qt libraries come from Debian's own packages; nothing is bundled.
find_program(KS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KS_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6, libqt6gui6, libqt6core6, libqt6network6, \
libqt6serialport6, libqt6svg6, libc6, libstdc++6")
endif()

include(CPack)
