# What `cmake --install` puts where, and the Debian package CPack makes of it (scripts/package).

include(GNUInstallDirs)

# Folders made by the install are 0755 whatever the umask of the machine that builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

install(TARGETS kestrova kestrova-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Helper executables that the programs start themselves (never a user) go beside them, so the programs find them
# in their own folder as they do in the build tree; list each such target here.
set(KESTROVA_HELPER_TARGETS kestrova-askpass)
if(KESTROVA_HELPER_TARGETS)
    install(TARGETS ${KESTROVA_HELPER_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(UNIX AND NOT APPLE)
    set(app_id io.kestrova.Kestrova)
    set(dist ${CMAKE_CURRENT_SOURCE_DIR}/dist/linux)
    set(built ${CMAKE_CURRENT_BINARY_DIR}/dist)

    install(FILES ${dist}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/kestrova.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${app_id}.svg)
    configure_file(${dist}/${app_id}.metainfo.xml.in ${built}/${app_id}.metainfo.xml @ONLY)
    install(FILES ${built}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${dist}/kestrova-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME kestrova-cli)

    # Manual pages and the changelog are installed compressed, without a time stamp in the gzip header, so the
    # same sources give the same package.
    set(compressed)
    # The pages in English, and those of the Chinese windows under zh_CN, where man finds them for a Chinese locale.
    foreach(language en zh_CN)
        if(language STREQUAL "en")
            set(from ${dist})
            set(to ${built})
            set(mandir ${CMAKE_INSTALL_MANDIR}/man1)
        else()
            set(from ${dist}/${language})
            set(to ${built}/${language})
            set(mandir ${CMAKE_INSTALL_MANDIR}/${language}/man1)
        endif()
        foreach(page kestrova kestrova-cli)
            configure_file(${from}/${page}.1.in ${to}/${page}.1 @ONLY)
            add_custom_command(OUTPUT ${to}/${page}.1.gz COMMAND gzip -9n -c ${to}/${page}.1 > ${to}/${page}.1.gz
                               DEPENDS ${to}/${page}.1 VERBATIM)
            list(APPEND compressed ${to}/${page}.1.gz)
            install(FILES ${to}/${page}.1.gz DESTINATION ${mandir})
        endforeach()
    endforeach()
    add_custom_command(OUTPUT ${built}/changelog.Debian.gz
                       COMMAND gzip -9n -c ${dist}/changelog > ${built}/changelog.Debian.gz
                       DEPENDS ${dist}/changelog VERBATIM)
    list(APPEND compressed ${built}/changelog.Debian.gz)
    # The README's user part (what a user of the installed program reads; building it is left out) beside them.
    set(readme ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
    add_custom_command(OUTPUT ${built}/README.md.gz
                       COMMAND ${CMAKE_COMMAND} -DREADME=${readme} -DOUTPUT=${built}/README.md
                               -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/UserPart.cmake
                       COMMAND gzip -9n -c ${built}/README.md > ${built}/README.md.gz
                       DEPENDS ${readme} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/UserPart.cmake VERBATIM)
    list(APPEND compressed ${built}/README.md.gz)
    add_custom_target(kestrova_dist ALL DEPENDS ${compressed})
    install(FILES ${dist}/copyright ${built}/changelog.Debian.gz ${built}/README.md.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrova)
    install(FILES ${dist}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kestrova)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR "The Kestrova developers")
set(CPACK_PACKAGE_CONTACT "The Kestrova developers <kestrova@kestrova.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The packaging's own revision after the program's version: bump it for a package change with the same sources,
# with an entry in dist/linux/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTROVA_MAKER_PAGE})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "encrypted vault of remote hosts that connects with one double-click
Kestrova keeps the routers, switches and servers an administrator looks
after in an encrypted vault, unlocked by a master password, a trusted-machine
token or a YubiKey. A double-click on a host starts WinBox, PuTTY or Remote
Desktop with the stored credentials, knocking on the router first when asked.
kestrova-cli reaches the same vault from a terminal.")
# The libraries come from dpkg-shlibdeps. Qt loads its platform plugins at run time, unseen by it; the
# connection tools and a CJK font (the one the windows ask for first) are what a user wants beside the program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# QtKeychain loads libsecret when it runs: the Secret Service is reached through it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "putty, openssh-client, freerdp2-x11, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
