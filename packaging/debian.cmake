# The Debian package vestrel_<version>_amd64.deb: the program and vestrel-report in /usr/bin,
# their manual pages, the desktop entry (with the action "Roam report") and
# icon in their freedesktop places, a sysctl drop-in that raises the receive buffer limit, and a
# post-install step that grants the program port 514. Built by `cpack --preset package` (or
# scripts/package.sh) from a build configured with CMAKE_INSTALL_PREFIX=/usr.
include(GNUInstallDirs)

install(TARGETS vestrel vestrel-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/qt/vestrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/vestrel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# systemd-sysctl and procps read /usr/lib/sysctl.d whatever the prefix.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/60-vestrel.conf DESTINATION /usr/lib/sysctl.d)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vestrel)

# The changelog and the manual pages, with the version filled in and compressed as Debian wants
# them (no time stamp in the gzip header).
set(CPACK_PACKAGE_CONTACT "Vestrel developers <vestrel@example.org>")
string(TIMESTAMP VESTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(packaged ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${packaged}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vestrel.1 ${packaged}/vestrel.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vestrel-report.1 ${packaged}/vestrel-report.1 @ONLY)
# The report's page in Russian, which `man vestrel-report` shows under a Russian locale.
configure_file(${CMAKE_CURRENT_LIST_DIR}/vestrel-report.ru.1 ${packaged}/ru/vestrel-report.1 @ONLY)
foreach(file changelog vestrel.1 vestrel-report.1 ru/vestrel-report.1)
    add_custom_command(OUTPUT ${packaged}/${file}.gz
        COMMAND ${GZIP_PROGRAM} -9nfk ${packaged}/${file}
        DEPENDS ${packaged}/${file})
endforeach()
add_custom_target(debian_docs ALL DEPENDS ${packaged}/changelog.gz ${packaged}/vestrel.1.gz
                  ${packaged}/vestrel-report.1.gz ${packaged}/ru/vestrel-report.1.gz)
install(FILES ${packaged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vestrel)
install(FILES ${packaged}/vestrel.1.gz ${packaged}/vestrel-report.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaged}/ru/vestrel-report.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch wireless clients roam between MikroTik access points")
set(CPACK_PACKAGE_DESCRIPTION
    "Vestrel receives the syslog of MikroTik access points on UDP port 514\n"
    "and shows, in one read-only window, every wireless client that connects\n"
    "or disconnects, the access points named so far, the clients connected\n"
    "now with the point each is at, and every client ever seen. Each event\n"
    "is also appended to the file Mikrotik.txt in the directory Vestrel was\n"
    "started from.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps; the Qt plugin that draws the icon, and
# setcap for the post-install step, are loaded or called and so named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libcap2-bin")
# xdg-open, for vestrel-report --open and the desktop entry's "Roam report".
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
