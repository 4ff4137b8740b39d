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

# Under Wine every test runs through scripts/wine-test.sh, which runs it once
# more in a fresh Wine server when the server died under it.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(TK_WINE_TEST bash "${PROJECT_SOURCE_DIR}/scripts/wine-test.sh")
else()
  set(TK_WINE_TEST "")
endif()

# tk_add_test(<name> TIMEOUT <seconds> COMMAND <command...>): add_test, through
# wine-test.sh under Wine. The timeout is the test's own, sized from what
# it takes (the slower of the two builds, with room for a run again).
function(tk_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND" ${ARGN})
  if(NOT ARG_TIMEOUT OR NOT ARG_COMMAND)
    message(FATAL_ERROR "tk_add_test(${name}): TIMEOUT and COMMAND are required")
  endif()
  if(TK_WINE_TEST)
    add_test(NAME ${name} COMMAND ${TK_WINE_TEST} ${name} ${ARG_COMMAND})
  else()
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# tk_test(<name> <sources...> [LIBS <targets...>] [WINE_WRAPPER <command...>]
#         [TIMEOUT <seconds>])
# One test program is one ctest test: under Wine every process start costs
# about a second, so cases are not registered one by one. A Windows program
# that needs a peer of the native side runs under Wine through the wrapper,
# which starts the peer around it. Without TIMEOUT a test may take 60
# seconds (a program that takes 20 on a busy machine).
function(tk_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;WINE_WRAPPER" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE tk_options tk_test_support ${ARG_LIBS} gmock gtest_main)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    tk_add_test(${name} TIMEOUT ${ARG_TIMEOUT}
      COMMAND ${ARG_WINE_WRAPPER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    tk_add_test(${name} TIMEOUT ${ARG_TIMEOUT} COMMAND ${name} --gtest_brief=1)
  endif()
  set(_env "TK_VECTOR_DIR=${TK_VECTOR_DIR}" "TK_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/tests/data")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND _env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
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
