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
# packages get it (libc6 with the version the symbols ask for).  The object
# is found in the package itself, in its private lib/tuk.
find_program(TUK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TUK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "usr/${TUK_INSTALL_PLUGINDIR}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
  message(STATUS "dpkg-shlibdeps not found (Debian: dpkg-dev): the package depends on ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
# tuk opens libedit when it has a terminal to edit on and reads plain lines
# without it, so the package recommends it rather than depending on it.
get_property(tuk_line_editing GLOBAL PROPERTY TUK_LINE_EDITING)
if(tuk_line_editing)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libedit2)
endif()

include(CPack)
