# Installation layout, desktop integration and the DEB package.
#
# `cmake --install` places the application, its desktop entry, AppStream metainfo and icon,
# and the reference backend with its sample catalogue. `cpack` (in the build directory)
# turns the same layout into lendwise_<version>_<arch>.deb.
include(GNUInstallDirs)

set(LENDWISE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Two packages, as Debian splits an application from its server: `lendwise` (component
# lendwise) and `lendwise-server` (component lendwise-server). Each carries its copyright,
# changelog and manual page under its own name.
set(lendwise_doc_build_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${lendwise_doc_build_dir})

find_program(GZIP_PROGRAM gzip REQUIRED)
# Debian compresses changelogs and manual pages with gzip -9n: best, and without a time stamp
# or name, so that a rebuild gives the same bytes.
function(lendwise_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(lendwise_changelog_gz ${lendwise_doc_build_dir}/changelog.gz)
lendwise_gzip(${LENDWISE_PACKAGING_DIR}/changelog ${lendwise_changelog_gz})
set(lendwise_docs_outputs ${lendwise_changelog_gz})

# The Lucide notice joins the application's copyright: the binary embeds those symbols.
file(READ ${LENDWISE_PACKAGING_DIR}/copyright.in lendwise_copyright)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LENDWISE_PACKAGING_DIR}/copyright.in)
file(CONFIGURE OUTPUT ${lendwise_doc_build_dir}/server/copyright CONTENT "${lendwise_copyright}" @ONLY)
set(lendwise_icons_license ${PROJECT_SOURCE_DIR}/src/window/icons/LICENSE)
if(EXISTS ${lendwise_icons_license})
  file(READ ${lendwise_icons_license} lendwise_icons_notice)
  string(APPEND lendwise_copyright [=[
The interface symbols compiled into lendwise come from Lucide
(https://lucide.dev) and are distributed under the licences below.

]=] "${lendwise_icons_notice}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lendwise_icons_license})
endif()
file(CONFIGURE OUTPUT ${lendwise_doc_build_dir}/copyright CONTENT "${lendwise_copyright}" @ONLY)

if(TARGET lendwise)
  install(TARGETS lendwise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lendwise)

  # Debian keeps documents under the package's name, not the project's (CMAKE_INSTALL_DOCDIR).
  install(FILES ${lendwise_doc_build_dir}/copyright ${lendwise_changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lendwise COMPONENT lendwise)
  lendwise_gzip(${LENDWISE_PACKAGING_DIR}/lendwise.1 ${lendwise_doc_build_dir}/lendwise.1.gz)
  list(APPEND lendwise_docs_outputs ${lendwise_doc_build_dir}/lendwise.1.gz)
  install(FILES ${lendwise_doc_build_dir}/lendwise.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT lendwise)
  install(FILES ${LENDWISE_PACKAGING_DIR}/io.github.lendwise.Lendwise.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT lendwise)
  install(FILES ${LENDWISE_PACKAGING_DIR}/io.github.lendwise.Lendwise.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT lendwise)
  # Icons are named after the application id, as the desktop entry and notifications ask.
  install(FILES ${LENDWISE_PACKAGING_DIR}/lendwise.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME io.github.lendwise.Lendwise.svg COMPONENT lendwise)
  # D-Bus activation: the desktop starts the application by its bus name (DBusActivatable).
  # Its Exec is an absolute path, so it is written at install time, under the prefix that
  # install (or the package) really uses.
  install(CODE "
    set(LENDWISE_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lendwise\")
    configure_file(\"${LENDWISE_PACKAGING_DIR}/io.github.lendwise.Lendwise.service.in\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services/io.github.lendwise.Lendwise.service\"
      @ONLY)" COMPONENT lendwise)

  # A raster icon for launchers that ignore SVG, drawn by Qt's own SVG renderer.
  find_package(Qt6 REQUIRED COMPONENTS Gui Svg)
  add_executable(lendwise_render_icon ${LENDWISE_PACKAGING_DIR}/render_icon.cpp)
  target_link_libraries(lendwise_render_icon PRIVATE Qt6::Gui Qt6::Svg lendwise_settings)
  set(lendwise_icon_png ${lendwise_doc_build_dir}/lendwise.png)
  add_custom_command(
    OUTPUT ${lendwise_icon_png}
    COMMAND lendwise_render_icon ${LENDWISE_PACKAGING_DIR}/lendwise.svg ${lendwise_icon_png} 256
    DEPENDS lendwise_render_icon ${LENDWISE_PACKAGING_DIR}/lendwise.svg
    COMMENT "Rendering the 256x256 application icon"
    VERBATIM)
  add_custom_target(lendwise_icon_png ALL DEPENDS ${lendwise_icon_png})
  install(FILES ${lendwise_icon_png}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
          RENAME io.github.lendwise.Lendwise.png COMPONENT lendwise)
endif()

if(TARGET lendwise-server)
  install(TARGETS lendwise-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lendwise-server)
  install(FILES ${lendwise_doc_build_dir}/server/copyright ${lendwise_changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lendwise-server COMPONENT lendwise-server)
  lendwise_gzip(${LENDWISE_PACKAGING_DIR}/lendwise-server.1 ${lendwise_doc_build_dir}/lendwise-server.1.gz)
  list(APPEND lendwise_docs_outputs ${lendwise_doc_build_dir}/lendwise-server.1.gz)
  install(FILES ${lendwise_doc_build_dir}/lendwise-server.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT lendwise-server)
  # The sample catalogue lets a fresh install import something with
  # `lendwise-server import /usr/share/lendwise-server/sample/catalogue.json`.
  set(lendwise_sample_dir ${PROJECT_SOURCE_DIR}/service/sample)
  if(EXISTS ${lendwise_sample_dir}/catalogue.json)
    install(FILES ${lendwise_sample_dir}/catalogue.json ${lendwise_sample_dir}/README.md
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lendwise-server/sample COMPONENT lendwise-server)
  endif()
  # The first steps after installing, and the system user the unit runs as.
  install(FILES ${LENDWISE_PACKAGING_DIR}/lendwise-server/README.Debian
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lendwise-server COMPONENT lendwise-server)
  install(FILES ${LENDWISE_PACKAGING_DIR}/lendwise-server/sysusers.conf
          DESTINATION lib/sysusers.d RENAME lendwise-server.conf COMPONENT lendwise-server)
  # The systemd unit and its socket, where the server runs as a service.
  foreach(unit lendwise-server.service lendwise-server.socket)
    if(EXISTS ${LENDWISE_PACKAGING_DIR}/${unit})
      install(FILES ${LENDWISE_PACKAGING_DIR}/${unit}
              DESTINATION lib/systemd/system COMPONENT lendwise-server)
    endif()
  endforeach()
endif()
add_custom_target(lendwise_package_docs ALL DEPENDS ${lendwise_docs_outputs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lendwise)
set(CPACK_PACKAGE_VENDOR Lendwise)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_CONTACT "Lendwise maintainers <lendwise@users.noreply.github.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# RelWithDebInfo binaries are mostly debug information; the packages ship them stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)
set(CPACK_COMPONENTS_ALL lendwise lendwise-server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_LENDWISE_PACKAGE_NAME lendwise)
set(CPACK_DEBIAN_LENDWISE_PACKAGE_SECTION education)
set(CPACK_COMPONENT_LENDWISE_DESCRIPTION [=[find the nearby library that can lend you a book
Lendwise answers one question: where nearby can this book be borrowed?
Search a title or its pinyin initials, pick an edition, and see whether
the chosen library holds it, how many copies can be borrowed now, and each
copy's call number, location and due date.
.
It talks to a Lendwise catalogue server such as the one in the
lendwise-server package.]=])
# What dpkg-shlibdeps cannot see: the QML modules the window imports at run time (and the
# ones those import in turn), the SVG and extra image-format plugins for icons and covers,
# and the font the window asks for.
set(lendwise_runtime_depends
  qml6-module-qtquick
  qml6-module-qtquick-controls
  qml6-module-qtquick-templates
  qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes
  qml6-module-qtquick-window
  qml6-module-qtqml-workerscript
  libqt6svg6
  qt6-image-formats-plugins
  fonts-noto-cjk)
list(JOIN lendwise_runtime_depends ", " CPACK_DEBIAN_LENDWISE_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_LENDWISE_PACKAGE_SUGGESTS lendwise-server)
# A native window on Wayland desktops, which also lets it take the focus a launcher hands over.
# Qt's own texts (the command line's help) in Chinese; the desktop location service (GeoClue2)
# for "按距离排序", without which the reader picks a district.
set(CPACK_DEBIAN_LENDWISE_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n, libqt6positioning6-plugins")

set(CPACK_DEBIAN_LENDWISE-SERVER_PACKAGE_NAME lendwise-server)
set(CPACK_DEBIAN_LENDWISE-SERVER_PACKAGE_SECTION web)
set(CPACK_COMPONENT_LENDWISE-SERVER_DESCRIPTION [=[catalogue and holdings server for Lendwise
The reference backend of Lendwise: it serves the catalogue of editions, the
libraries and their holdings over HTTPS, with title search by Chinese text
or pinyin, traditional and simplified characters alike.
.
A sample catalogue of twenty libraries is included; lendwise-server import
loads it or any catalogue in the same JSON form.]=])
# OpenCC's conversion tables are data the library reads at run time; the openssl tool
# creates the self-signed certificate.
set(CPACK_DEBIAN_LENDWISE-SERVER_PACKAGE_DEPENDS "libopencc-data, openssl")
# Maintainer scripts as debhelper writes them: the user, the socket enabled and started on
# install, stopped on removal, the state folder deleted on purge.
set(CPACK_DEBIAN_LENDWISE-SERVER_PACKAGE_CONTROL_EXTRA
  ${LENDWISE_PACKAGING_DIR}/lendwise-server/postinst
  ${LENDWISE_PACKAGING_DIR}/lendwise-server/prerm
  ${LENDWISE_PACKAGING_DIR}/lendwise-server/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
