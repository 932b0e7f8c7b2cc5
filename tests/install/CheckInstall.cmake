# Installs the build tree BUILD into PREFIX stripped, as the README shows, and checks what
# lands there: the two programs without debugging information, the desktop entry, the icon,
# the manual pages, the example profile file and the documents beside it.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --strip
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install --strip failed")
endif()

foreach(file share/applications/skalitor.desktop share/icons/hicolor/scalable/apps/skalitor.svg
             share/man/man1/ks.1.gz share/man/man1/ks-scalesim.1.gz
             share/doc/skalitor/ks.ini.example share/doc/skalitor/README.md
             share/doc/skalitor/copyright share/doc/skalitor/changelog.gz)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

foreach(program ks ks-scalesim)
    set(path ${PREFIX}/bin/${program})
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "not installed: bin/${program}")
    endif()
    execute_process(COMMAND readelf --sections --wide ${path} OUTPUT_VARIABLE sections)
    if(sections MATCHES "\\.debug_|\\.symtab")
        message(FATAL_ERROR "bin/${program} keeps debugging information or its symbol table")
    endif()
    file(SIZE ${path} size)
    message(STATUS "bin/${program}: ${size} bytes")
endforeach()
