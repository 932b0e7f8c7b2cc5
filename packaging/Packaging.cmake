# Installation beyond the two programs, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(KS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/skalitor)

# Manual pages are installed compressed, as Debian wants them; -n leaves the name and the time
# out, so the same text always gives the same file.
set(ks_compressed)
foreach(name ks.1 ks-scalesim.1)
    set(compressed ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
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
install(FILES ${PROJECT_BINARY_DIR}/packaging/ks.1.gz
              ${PROJECT_BINARY_DIR}/packaging/ks-scalesim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/ks.ini.example ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${KS_DOC_DIR})
# the README's picture, where its link points
install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot.png DESTINATION ${KS_DOC_DIR}/docs)

set(CPACK_PACKAGE_NAME skalitor)
set(CPACK_PACKAGE_VENDOR "Skalitor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test console for weighing scales on a serial line")
set(CPACK_PACKAGE_DESCRIPTION
    "Sends a scale's query, shows every byte that comes back, cuts packets by idle time, \
repeats queries, answers as a scale and scans line settings. Includes ks-scalesim, a \
simulated scale on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Skalitor developers <skalitor@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Qt's own texts (context menus, standard buttons) in Hungarian, like the rest of the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The Qt libraries come from Debian's own packages; nothing is bundled.
find_program(KS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KS_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6widgets6, libqt6gui6, libqt6core6, libqt6serialport6, libqt6svg6, libc6, libstdc++6")
endif()

include(CPack)
