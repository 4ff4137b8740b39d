# Independent implementations that native tests and benchmarks compare
# against (never linked into the toolkit): OpenSSL's libcrypto, Crypto++
# and GMP. Windows builds have none.
include_guard(GLOBAL)

if(NOT WIN32)
  find_package(OpenSSL REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
  pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp)
  add_library(tk_reference_libs INTERFACE)
  target_link_libraries(tk_reference_libs INTERFACE OpenSSL::Crypto PkgConfig::CRYPTOPP PkgConfig::GMP)
endif()
