# Non-ASCII hosts are mapped to ASCII with libidn2.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
target_link_libraries(orlavo_util PRIVATE PkgConfig::IDN2)
