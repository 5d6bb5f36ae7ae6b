# The Debian package: CPack's DEB generator over the install rules of this
# folder, with the prefix /usr. Built from the build's own binaries, so the
# package holds exactly what the test suite ran; dpkg-shlibdeps computes the
# dependencies from those binaries, the maintainer scripts (debian/) create
# the service account and the state folder and enable the unit as
# debhelper's snippets do.
set(ZTQ_PACKAGE_MAINTAINER "ztqagent maintainers <ztqagent@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The package's version is the project's with a Debian revision; the
# changelog's latest entry names it.
set(ztq_debian_version "${PROJECT_VERSION}-1")
file(STRINGS debian/changelog ztq_changelog_head LIMIT_COUNT 1)
if(NOT ztq_changelog_head MATCHES "^ztqagent \\(${ztq_debian_version}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog does not start with an entry for ${ztq_debian_version}; "
                      "add one for the project's version")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ztqagent)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# The install rules write /etc and systemd's unit folder by absolute path:
# CPack installs with DESTDIR and the prefix /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${ZTQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZTQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SNMP extension agent for managed PCs, with its SNMP service")
# The synopsis is the summary; CPack indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ztqagent answers a private MIB of 331 variables that describes the
machine: its hardware, operating system, logical drives and identity.
Programs on the machine raise events that leave as SNMP traps.
.
The package holds ztq-snmpd, the SNMP service that serves the agent over
SNMP v1, v2c and v3 (or as an AgentX subagent of snmpd), run by systemd
under its own account; ztq-reg, ztq-notify and ztq-hwprobe; and the MIB
module ZTQ-AGENT-MIB with the IETF base modules it imports.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# invoke-rc.d --skip-systemd-native (the maintainer scripts, without systemd).
set(CPACK_DEBIAN_PACKAGE_PREDEPENDS "init-system-helpers (>= 1.54~)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "snmp")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "snmpd, snmptrapd, python3, prometheus-alertmanager")

# conffiles names the configuration where the install rules put it for /usr.
set(ztq_debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)
if(IS_ABSOLUTE "${CMAKE_INSTALL_SYSCONFDIR}")
  set(ZTQ_PACKAGE_SYSCONFDIR "${CMAKE_INSTALL_SYSCONFDIR}")
else()
  set(ZTQ_PACKAGE_SYSCONFDIR /etc)
endif()
configure_file(debian/conffiles.in ${ztq_debian_dir}/conffiles @ONLY)
foreach(script postinst prerm postrm)
  configure_file(debian/${script} ${ztq_debian_dir}/${script} COPYONLY)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${ztq_debian_dir}/conffiles ${ztq_debian_dir}/postinst ${ztq_debian_dir}/prerm ${ztq_debian_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The Debian changelog goes into the staged tree only: it is the package's.
set(ZTQ_PACKAGE_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(ZTQ_PACKAGE_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
configure_file(debian/stage_changelog.cmake.in ${ztq_debian_dir}/stage_changelog.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${ztq_debian_dir}/stage_changelog.cmake)

include(CPack)
