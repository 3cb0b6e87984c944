# Two Debian packages of the installed tree under /usr, split as Debian
# splits a library: `tuk`, the runtime component (tuk, its plug-in, the
# manual page), and `tuk-dev`, the development component (the headers, the
# CMake package, the pkg-config file), which depends on `tuk` of the same
# version.
#
#   cmake --build build/default && cpack --config build/default/CPackConfig.cmake
#
# Included by the top level only, after host/ has set up tuk's libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tuk)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "tuk developers <tuk@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The debug information stays in the build tree; the object's assertions
# name their files and lines from strings of their own.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME tuk)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION shells)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "small shell that hands every pipeline to plug-ins, with a glob expansion plug-in
tuk reads a subset of the POSIX shell language.  Its glob_expansion.so
plug-in expands file-name patterns; the same object exports an intrusive
list library and system utilities.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME tuk-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "development files for tuk's list library and system utilities
The headers, the CMake package (find_package(tuk), tuk::glob_expansion)
and the pkg-config file for programs that link the object tuk loads, and
the plug-in interface for plug-ins of their own.")
# The headers and the packages describe exactly the object that tuk ships.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "tuk (= ${PROJECT_VERSION})")

# Depends: from the libraries the binaries really need, as Debian's own
# packages get it (libc6 with the version the symbols ask for).  The object
# is found in the package itself, in its private lib/tuk.
find_program(TUK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TUK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "usr/${TUK_INSTALL_PLUGINDIR}")
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS libc6)
  message(STATUS "dpkg-shlibdeps not found (Debian: dpkg-dev): tuk depends on ${CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS}")
endif()
# tuk opens libedit when it has a terminal to edit on and reads plain lines
# without it, so the package recommends it rather than depending on it.
get_property(tuk_line_editing GLOBAL PROPERTY TUK_LINE_EDITING)
if(tuk_line_editing)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS libedit2)
endif()

# tuk is a login shell chsh accepts once it is listed in /etc/shells: the
# maintainer scripts add it with Debian's add-shell when the package is
# configured and take it out with remove-shell when it is removed.
set(TUK_PACKAGED_SHELL "${CPACK_PACKAGING_INSTALL_PREFIX}/${TUK_INSTALL_BINDIR}/tuk")
foreach(script postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in
    ${CMAKE_CURRENT_BINARY_DIR}/debian/${script} @ONLY)
endforeach()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_BINARY_DIR}/debian/postinst ${CMAKE_CURRENT_BINARY_DIR}/debian/postrm)
# Maintainer scripts 0755 and control files 0644, whatever the checkout's
# modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
