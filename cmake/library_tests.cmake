# How tests are registered. Every test has a label saying what it needs and
# how long it takes (tests/README.md has the table): `ctest -L unit` is the
# quick one. Names begin with their area (core., call., gate., ...).
#
# The library's vector paths and their fallbacks are tested in one build:
# where the vector paths are compiled, the library's tests run a second time,
# their names prefixed scalar., with ORBELIN_FORCE_SCALAR=1 turning them off.
if(ORBELIN_VECTOR_PATHS AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(ORBELIN_TEST_SCALAR_TOO ON)
else()
  set(ORBELIN_TEST_SCALAR_TOO OFF)
endif()

# orbelin_gtests(TARGET AREA LABEL [SCALAR_TOO]): the GoogleTest cases of
# TARGET, named AREA.Suite.Case and labelled LABEL; with SCALAR_TOO, again as
# scalar.AREA.Suite.Case with the vector paths off.
function(orbelin_gtests target area label)
  cmake_parse_arguments(PARSE_ARGV 3 arg "SCALAR_TOO" "" "")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX ${area}. PROPERTIES LABELS ${label})
  if(arg_SCALAR_TOO AND ORBELIN_TEST_SCALAR_TOO)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX scalar.${area}.
      PROPERTIES LABELS ${label} ENVIRONMENT ORBELIN_FORCE_SCALAR=1)
  endif()
endfunction()

# orbelin_test(NAME LABEL [SCALAR_TOO] COMMAND...): one test, labelled; with
# SCALAR_TOO, again as scalar.NAME with the vector paths off.
function(orbelin_test name label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SCALAR_TOO" "" "COMMAND")
  add_test(NAME ${name} COMMAND ${arg_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS ${label})
  if(arg_SCALAR_TOO AND ORBELIN_TEST_SCALAR_TOO)
    add_test(NAME scalar.${name} COMMAND ${arg_COMMAND})
    set_tests_properties(scalar.${name} PROPERTIES LABELS ${label} ENVIRONMENT ORBELIN_FORCE_SCALAR=1)
  endif()
endfunction()

# orbelin_pytests(AREA LABEL FILE... [WORKING_DIRECTORY DIR]
#                 [ENVIRONMENT VAR=VALUE...]): each Python test file its own
# test, named AREA.STEM (the file's name without test_ and .py), run by
# pytest, from the source tree unless told otherwise; skips are reported
# with their reasons.
function(orbelin_pytests area label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "WORKING_DIRECTORY" "ENVIRONMENT")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endif()
  # The interpreter with Debian's packages, unless the build chose another.
  set(python /usr/bin/python3)
  if(ORBELIN_PYTHON)
    set(python ${ORBELIN_PYTHON})
  endif()
  foreach(file IN LISTS arg_UNPARSED_ARGUMENTS)
    get_filename_component(stem ${file} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    set(name ${area}.${stem})
    add_test(NAME ${name}
      COMMAND ${python} -m pytest -q -rs -p no:cacheprovider ${file}
      WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
    set_tests_properties(${name} PROPERTIES LABELS ${label})
    if(arg_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()
