# What `cmake --install` puts where, and the Debian package CPack builds
# from it (`cpack` in the build directory: fennick_<version>_<arch>.deb).
include(GNUInstallDirs)

install(TARGETS fennick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/fennick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/fennick.cfg.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian looks for the licence under this name.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# The directory of the machine's record of MSGID serials (MSGIDSTATE's
# default, /var/lib/fennick/msgid.state): group-writable and setgid; the
# package's postinst gives it the node users' group, fennick.
install(DIRECTORY DESTINATION /var/lib/fennick
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE GROUP_EXECUTE SETGID
                              WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fennick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Fennick developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file echo statistics for FidoNet nodes: TIC intake, reports, posting")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Fennick scans a FidoNet node's inbound for TIC tickets, keeps statistics\n"
       "of the file echoes, fills report templates with the figures of a period\n"
       "and posts the reports into *.MSG, Squish or JAM message bases.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ libraries the binary links, with the versions it needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The group of the node users and the record's directory (postinst); a
# purge removes the record (postrm).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
