# Installation layout, desktop integration and the DEB package.
#
# `cmake --install` places the application, its desktop entry, AppStream metainfo and icon,
# and the reference backend with its sample catalogue. `cpack` (in the build directory)
# turns the same layout into lendwise_<version>_<arch>.deb.
include(GNUInstallDirs)

set(LENDWISE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

if(TARGET lendwise)
  install(TARGETS lendwise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The binary embeds the Lucide symbols, whose licences ask for their notice in every copy.
  set(lendwise_icons_license ${PROJECT_SOURCE_DIR}/src/window/icons/LICENSE)
  file(READ ${LENDWISE_PACKAGING_DIR}/copyright.in lendwise_copyright)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LENDWISE_PACKAGING_DIR}/copyright.in)
  if(EXISTS ${lendwise_icons_license})
    file(READ ${lendwise_icons_license} lendwise_icons_notice)
    string(APPEND lendwise_copyright "${lendwise_icons_notice}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lendwise_icons_license})
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/copyright CONTENT "${lendwise_copyright}" @ONLY)
  # Debian keeps it under the package's name, not the project's (CMAKE_INSTALL_DOCDIR).
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lendwise)
  install(FILES ${LENDWISE_PACKAGING_DIR}/io.github.lendwise.Lendwise.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${LENDWISE_PACKAGING_DIR}/io.github.lendwise.Lendwise.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Icons are named after the application id, as the desktop entry and notifications ask.
  install(FILES ${LENDWISE_PACKAGING_DIR}/lendwise.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME io.github.lendwise.Lendwise.svg)
  # D-Bus activation: the desktop starts the application by its bus name (DBusActivatable).
  # Its Exec is an absolute path, so it is written at install time, under the prefix that
  # install (or the package) really uses.
  install(CODE "
    set(LENDWISE_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lendwise\")
    configure_file(\"${LENDWISE_PACKAGING_DIR}/io.github.lendwise.Lendwise.service.in\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services/io.github.lendwise.Lendwise.service\"
      @ONLY)")

  # A raster icon for launchers that ignore SVG, drawn by Qt's own SVG renderer.
  find_package(Qt6 REQUIRED COMPONENTS Gui Svg)
  add_executable(lendwise_render_icon ${LENDWISE_PACKAGING_DIR}/render_icon.cpp)
  target_link_libraries(lendwise_render_icon PRIVATE Qt6::Gui Qt6::Svg lendwise_settings)
  set(lendwise_icon_png ${CMAKE_BINARY_DIR}/packaging/lendwise.png)
  add_custom_command(
    OUTPUT ${lendwise_icon_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND lendwise_render_icon ${LENDWISE_PACKAGING_DIR}/lendwise.svg ${lendwise_icon_png} 256
    DEPENDS lendwise_render_icon ${LENDWISE_PACKAGING_DIR}/lendwise.svg
    COMMENT "Rendering the 256x256 application icon"
    VERBATIM)
  add_custom_target(lendwise_icon_png ALL DEPENDS ${lendwise_icon_png})
  install(FILES ${lendwise_icon_png}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
          RENAME io.github.lendwise.Lendwise.png)
endif()

if(TARGET lendwise-server)
  install(TARGETS lendwise-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The service installs nothing itself; its sample catalogue lets a fresh install import
  # something with `lendwise-server import /usr/share/lendwise-server/sample/catalogue.json`.
  set(lendwise_sample_dir ${PROJECT_SOURCE_DIR}/service/sample)
  if(EXISTS ${lendwise_sample_dir}/catalogue.json)
    install(FILES ${lendwise_sample_dir}/catalogue.json ${lendwise_sample_dir}/README.md
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lendwise-server/sample)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lendwise)
set(CPACK_PACKAGE_VENDOR Lendwise)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_PACKAGE_CONTACT "Lendwise maintainers <lendwise@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the nearby library that can lend you a book")
set(CPACK_PACKAGE_DESCRIPTION [=[
Lendwise answers one question: where nearby can this book be borrowed?
(一本书，附近哪里能借？) Search a title or its pinyin initials, pick an
edition, and see whether the chosen library holds it, how many copies can be
borrowed now, and each copy's call number, location and due date.

The package also holds lendwise-server, the reference catalogue and holdings
backend, with a sample catalogue of twenty libraries.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# RelWithDebInfo binaries are mostly debug information; the package ships them stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the QML modules the window imports at run time (and the
# ones those import in turn), the SVG and extra image-format plugins for icons and covers,
# the font the window asks for, and the openssl tool the backend creates its certificate with.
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
  fonts-noto-cjk
  openssl)
list(JOIN lendwise_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
