# Installed: the programs in bin/, the demo definitions and pictures in share/tessaline (the programs
# look there when the current folder has no lib/cfg), their manual pages, the desktop entry with its
# icons, the .kxc type and the AppStream data, and the package's copyright and changelog.
include(GNUInstallDirs)

set(TESSALINE_MAINTAINER "Tessaline developers <developers@tessaline.example>"
    CACHE STRING "The package's maintainer, name and address")
set(TESSALINE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tessaline)
set(TESSALINE_PACKAGE_DATA ${PROJECT_SOURCE_DIR}/data)

# The changelog's newest entry names the version the package gets: one version everywhere.
file(STRINGS ${TESSALINE_PACKAGE_DATA}/debian/changelog changelogHead LIMIT_COUNT 1)
if(NOT changelogHead MATCHES "^tessaline \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "data/debian/changelog begins with \"${changelogHead}\", not version ${PROJECT_VERSION}")
endif()

set(TESSALINE_PROGRAMS tessaline-cli tessaline-devsim)
if(TESSALINE_GUI)
    list(APPEND TESSALINE_PROGRAMS tessaline)
endif()
install(TARGETS ${TESSALINE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${TESSALINE_PACKAGE_DATA}/lib ${TESSALINE_PACKAGE_DATA}/img
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tessaline)

# The manual pages, made at build time from each program's own --help (scripts/make-manpage).
set(manPages)
foreach(program IN LISTS TESSALINE_PROGRAMS)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-manpage $<TARGET_FILE:${program}> ${program}
                ${PROJECT_VERSION} ${TESSALINE_PACKAGE_DATA}/man/${program}.roff ${page}
        DEPENDS ${program} ${TESSALINE_PACKAGE_DATA}/man/${program}.roff
                ${PROJECT_SOURCE_DIR}/scripts/make-manpage
        COMMENT "Manual page of ${program}")
    list(APPEND manPages ${page})
endforeach()
add_custom_target(manpages ALL DEPENDS ${manPages})
install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND gzip -9n < ${TESSALINE_PACKAGE_DATA}/debian/changelog > ${changelog}
                   DEPENDS ${TESSALINE_PACKAGE_DATA}/debian/changelog
                   COMMENT "Package changelog")
add_custom_target(package_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} ${TESSALINE_PACKAGE_DATA}/debian/copyright DESTINATION ${TESSALINE_DOC_DIR})

if(TESSALINE_GUI)
    install(FILES ${TESSALINE_PACKAGE_DATA}/tessaline.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${TESSALINE_PACKAGE_DATA}/img/tessaline.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
    install(DIRECTORY ${TESSALINE_PACKAGE_DATA}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${TESSALINE_PACKAGE_DATA}/tessaline-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME tessaline.xml)
    configure_file(${TESSALINE_PACKAGE_DATA}/tessaline.metainfo.xml
                   ${CMAKE_BINARY_DIR}/org.tessaline.Tessaline.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/org.tessaline.Tessaline.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_PACKAGE_NAME tessaline)
set(CPACK_PACKAGE_VENDOR "Tessaline")
set(CPACK_PACKAGE_CONTACT "${TESSALINE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSALINE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration tool for flow computers and indicators over Modbus")
# The extended description; CPack puts the summary line before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessaline configures the maker's flow computers and indicators over a serial
line as a Modbus master (ASCII or RTU framing). It identifies the device,
reads every configuration value onto generated pages, writes changes back,
runs the device's commands and reads its data logs into CSV files. Without a
device it edits configuration files (.kxc) offline.
.
The package holds the desktop tool (tessaline), the command-line tool
(tessaline-cli) and a simulated field device on a pseudo-terminal
(tessaline-devsim), with demo device models.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Declared by hand so the package builds without dpkg-dev; these are Debian 12's names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libudev1, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), qt6-qpa-plugins, fonts-dejavu-core, fonts-liberation")
include(CPack)
