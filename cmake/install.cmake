# What `cmake --install` puts where, and the Debian package CPack builds
# from it (`cpack` in the build directory: fennick_<version>_<arch>.deb).
# The package's version and Maintainer are set once, in CMakeLists.txt.
include(GNUInstallDirs)

# Debian's layout for manual pages and the changelog: gzip -9n (no name, no
# time stamp in the header, so a rebuild gives the same bytes).
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/changelog.in ${packaging_out}/changelog @ONLY)
configure_file(packaging/copyright.in ${packaging_out}/copyright @ONLY)
set(gzipped)
foreach(source man/fennick.1 man/fennick.cfg.5 ${packaging_out}/changelog)
  get_filename_component(name ${source} NAME)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${packaging_out}/${name}.gz
                     COMMAND gzip -9nc ${source} > ${packaging_out}/${name}.gz
                     DEPENDS ${source}
                     VERBATIM)
  list(APPEND gzipped ${packaging_out}/${name}.gz)
endforeach()
add_custom_target(fennick_packaging_files ALL DEPENDS ${gzipped})

install(TARGETS fennick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_out}/fennick.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_out}/fennick.cfg.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES README.md ${packaging_out}/changelog.gz ${packaging_out}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The shared files: the templates (also kept under the examples, where
# existing configurations name them) and the sample that --init writes.
install(DIRECTORY examples/templates DESTINATION ${CMAKE_INSTALL_DATADIR}/fennick)
install(FILES packaging/fennick.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/fennick)
# Scheduling with systemd (off until a node's timer is enabled), its system
# user, the default arguments and the rotation of the node logs. The units
# and the user go below the prefix, where systemd looks too
# (/usr/local/lib/systemd/system for a local install); /etc is /etc.
install(FILES packaging/fennick@.service packaging/fennick@.timer DESTINATION lib/systemd/system)
install(FILES packaging/sysusers.conf DESTINATION lib/sysusers.d RENAME fennick.conf)
install(FILES packaging/default DESTINATION /etc/default RENAME fennick)
install(FILES packaging/logrotate DESTINATION /etc/logrotate.d RENAME fennick)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME fennick)
# The nodes' directory (group-writable once postinst has made the user).
install(DIRECTORY DESTINATION /var/lib/fennick)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fennick)
set(CPACK_PACKAGE_VERSION ${FENNICK_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "${FENNICK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FENNICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file echo statistics for FidoNet nodes")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Fennick scans a FidoNet node's inbound directories for TIC tickets and\n"
       "keeps statistics of the file echoes. It fills report templates with the\n"
       "figures of a period (per area, link, origin and addressed node, with\n"
       "bars, percentages and sizes) and posts the reports into *.MSG, Squish or\n"
       "JAM message bases, found through the tosser's area configuration.\n"
       "Runs are scheduled from cron or from the shipped systemd timer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# The C and C++ libraries the binary links, with the versions it needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
