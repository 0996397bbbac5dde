# The .deb Palvo ships as, built by CPack from the install rules (`cpack -G DEB` in a build folder). The update
# path verifies packages of exactly this form: an ar archive with debian-binary, control.tar.gz and data.tar.*,
# whose control file names the package "palvo" and the project's version.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "palvo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Palvo developers <palvo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Taiwanese input method")
set(CPACK_DEBIAN_PACKAGE_NAME "palvo")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
