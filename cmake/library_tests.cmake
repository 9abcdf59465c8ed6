# The library's vector paths and their fallbacks are tested in one build:
# where the vector paths are compiled, the library's tests run a second time,
# prefixed scalar., with ORBELIN_FORCE_SCALAR=1 turning them off.
if(ORBELIN_VECTOR_PATHS AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(ORBELIN_TEST_SCALAR_TOO ON)
else()
  set(ORBELIN_TEST_SCALAR_TOO OFF)
endif()

# The GoogleTest cases of `target`, and their scalar run.
function(orbelin_library_gtests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${ARGN})
  if(ORBELIN_TEST_SCALAR_TOO)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX scalar.
      PROPERTIES ENVIRONMENT ORBELIN_FORCE_SCALAR=1 ${ARGN})
  endif()
endfunction()

# A test run as `name`, and as scalar.`name` with the vector paths off.
function(orbelin_library_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  if(ORBELIN_TEST_SCALAR_TOO)
    add_test(NAME scalar.${name} COMMAND ${ARGN})
    set_tests_properties(scalar.${name} PROPERTIES ENVIRONMENT ORBELIN_FORCE_SCALAR=1)
  endif()
endfunction()
