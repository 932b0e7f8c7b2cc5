# Makes the Debian package of the build tree BUILD in SCRATCH with CPACK, as
# `cpack -G DEB` does in the build tree, checks that the manual pages and the documents are
# in it, and runs lintian on it: any error or warning fails.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${SCRATCH}
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
    message(FATAL_ERROR "cpack -G DEB failed:\n${output}")
endif()
file(GLOB packages ${SCRATCH}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${SCRATCH}, found: ${packages}")
endif()

execute_process(COMMAND dpkg-deb --contents ${packages} OUTPUT_VARIABLE contents
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "dpkg-deb cannot read ${packages}")
endif()
foreach(file man/man1/ks.1.gz man/man1/ks-scalesim.1.gz doc/skalitor/copyright
             doc/skalitor/changelog.gz doc/skalitor/README.md
             doc/skalitor/ks.ini.example)
    if(NOT contents MATCHES " \\./usr/share/${file}\n")
        message(FATAL_ERROR "not in the package: /usr/share/${file}\n${contents}")
    endif()
endforeach()

find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is not installed (scripts/deps installs it)")
endif()
# --no-cfg: the settings of whoever runs the test change nothing.
execute_process(COMMAND ${LINTIAN} --no-cfg --fail-on error,warning ${packages}
                RESULT_VARIABLE failed OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
message(STATUS "lintian: ${tags}${errors}")
if(failed OR tags MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian finds fault with ${packages}")
endif()
