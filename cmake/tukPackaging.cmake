# A Debian package of the installed tree under /usr: tuk, its plug-in, the
# headers, the CMake package, the pkg-config file and the manual page.
#
#   cmake --build build/default && cpack --config build/default/CPackConfig.cmake
#
# Included by the top level only, after host/ has set up tuk's libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tuk)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "small shell that hands every pipeline to plug-ins, with a glob expansion plug-in")
set(CPACK_PACKAGE_DESCRIPTION
  "tuk reads a small subset of the POSIX shell language.  Its glob_expansion.so plug-in expands file-name patterns; the same object exports an intrusive list library and system utilities, with headers, a CMake package and a pkg-config file.")
set(CPACK_PACKAGE_CONTACT "tuk developers <tuk@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION shells)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The debug information stays in the build tree; the object's assertions
# name their files and lines from strings of their own.
set(CPACK_STRIP_FILES ON)

# Depends: from the libraries the binaries really need, as Debian's own
# packages get it, so that libedit2 is named exactly when tuk was linked
# with libedit (and libc6 with the version the symbols ask for).  The object
# is found in the package itself, in its private lib/tuk.
find_program(TUK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TUK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "usr/${TUK_INSTALL_PLUGINDIR}")
else()
  # Without dpkg-dev: what tuk is linked with, read from the target.
  set(tuk_depends libc6)
  get_target_property(tuk_links tuk LINK_LIBRARIES)
  string(TOLOWER "${tuk_links}" tuk_links)
  if(tuk_links MATCHES "(^|[;/:])(lib)?edit([;.]|$)")
    list(APPEND tuk_depends libedit2)
  endif()
  list(JOIN tuk_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  message(STATUS "dpkg-shlibdeps not found (Debian: dpkg-dev): the package depends on ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()

include(CPack)
