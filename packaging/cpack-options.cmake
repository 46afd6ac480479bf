# Read by cpack for each generator: the .deb installs under /usr, the
# archives unpack to a folder of their own with bin/, lib/ and share/.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
