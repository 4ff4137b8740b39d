# GoogleTest from Debian's sources, built with the project's own compiler so
# that the cross builds and the sanitizer build link against a matching copy.

set(TK_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${TK_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
foreach(_t gtest gtest_main gmock)
  if(TARGET ${_t} AND TK_SANITIZE)
    target_compile_options(${_t} PRIVATE -fsanitize=address,undefined)
  endif()
endforeach()

set(TK_VECTOR_DIR "${PROJECT_SOURCE_DIR}/tests/vectors")

# tk_test(<name> <sources...> [LIBS <targets...>] [WINE_WRAPPER <command...>])
# One test program is one ctest test: under Wine every process start costs
# about a second, so cases are not registered one by one. A Windows program
# that needs a peer of the native side runs under Wine through the wrapper,
# which starts the peer around it.
function(tk_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;WINE_WRAPPER" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE tk_options tk_test_support ${ARG_LIBS} gmock gtest_main)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND ARG_WINE_WRAPPER)
    add_test(NAME ${name} COMMAND ${ARG_WINE_WRAPPER} ${CMAKE_CROSSCOMPILING_EMULATOR}
                                  $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set(_env "TK_VECTOR_DIR=${TK_VECTOR_DIR}" "TK_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/tests/data")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND _env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 600)
  tk_wine_session(${name})
endfunction()

# tk_wine_session(<test>...): under Wine, the tests run on the test run's
# shared display (scripts/wine-session.sh, started once by tests/). Kept
# apart from ENVIRONMENT, which some registrations set again.
set(TK_WINE_SESSION "${CMAKE_BINARY_DIR}/wine-session")
function(tk_wine_session)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine_session)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION "TK_WINE_SESSION=set:${TK_WINE_SESSION}")
  endif()
endfunction()

# Python's cryptography vectors (python3-cryptography-vectors), read in
# place by the native and the Windows tests: tk_use_pyca_vectors(<target>...)
# gives the targets TK_PYCA_VECTORS, their folder, when this machine has them.
execute_process(
  COMMAND /usr/bin/python3 -c "import cryptography_vectors, os; print(os.path.dirname(cryptography_vectors.__file__))"
  OUTPUT_VARIABLE TK_PYCA_VECTORS_DIR OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
  RESULT_VARIABLE _tk_pyca_rc)
if(NOT _tk_pyca_rc EQUAL 0 OR NOT IS_DIRECTORY "${TK_PYCA_VECTORS_DIR}/x509")
  set(TK_PYCA_VECTORS_DIR "")
endif()

function(tk_use_pyca_vectors)
  if(TK_PYCA_VECTORS_DIR)
    foreach(_t ${ARGN})
      target_compile_definitions(${_t} PRIVATE TK_PYCA_VECTORS="${TK_PYCA_VECTORS_DIR}")
    endforeach()
  endif()
endfunction()
