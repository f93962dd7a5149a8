# Read by cpack for each generator. The programs find their modules and the
# registry file through folders compiled in for the layout that the tree was
# configured for, so a Debian package of a tree configured for another prefix
# would not work once installed.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_ATOMFIX_SYSTEM_INSTALL_LAYOUT)
  message(FATAL_ERROR "A Debian package needs a tree configured with -DCMAKE_INSTALL_PREFIX=/usr "
                      "(bash scripts/build-deb.sh does it)")
endif()
