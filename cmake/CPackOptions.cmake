# Read by cpack when it runs (CPACK_PROJECT_CONFIG_FILE), after CPackConfig.cmake.
# Each Debian package's summary is the first line of its own description: CPackDeb would put
# the one project-wide summary above both descriptions instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
