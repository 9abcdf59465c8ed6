# Installs the build tree into a fresh prefix, then uses it as its users do,
# with no LD_LIBRARY_PATH: builds and runs a C host through
# find_package(orbelin CONFIG) (CMake gives it a run path) and through
# pkg-config with the system compiler and a run path, runs the installed
# orbelin-gate on a sample, and runs the Python README's example with the
# installed package; the tool and the package again from the prefix moved
# elsewhere.
#
# -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch> -DSOURCE_DIR=<this folder>
# -DC_COMPILER=<cc> -DPKG_CONFIG=<pkg-config> -DCONFIG=<build type> -DCOMPILE_FLAGS=<;-list> -DLINK_FLAGS=<;-list>
# -DTOOL=<1 when orbelin-gate is built> -DSAMPLES=<samples folder>
# -DPYTHON=<interpreter, empty when the package is not installed> -DPYTHON_DIR=<package folder in the prefix>
# -DPYTHON_README=<python/README.md> -DPYTHON_PRELOAD=<libraries an instrumented library needs preloaded>

cmake_minimum_required(VERSION 3.16)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

file(GLOB_RECURSE library ${prefix}/liborbelin.so.1)
file(GLOB_RECURSE pc_file ${prefix}/orbelin.pc)
foreach(installed library pc_file)
  list(LENGTH ${installed} count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one ${installed} under ${prefix}, found '${${installed}}'")
  endif()
endforeach()
if(NOT EXISTS ${prefix}/include/orbelin.h)
  message(FATAL_ERROR "orbelin.h is not installed in ${prefix}/include")
endif()
get_filename_component(libdir ${library} DIRECTORY)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
# Nothing in the environment points at the prefix.
set(run_env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=ORBELIN_LIBRARY --unset=PYTHONPATH)
string(REPLACE ";" " " c_flags "${COMPILE_FLAGS}")
string(REPLACE ";" " " exe_flags "${LINK_FLAGS}")

# By the CMake package.
run("configuring the CMake host" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/cmake-host
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} -DEXPECTED_PREFIX=${prefix}
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${c_flags}" "-DCMAKE_EXE_LINKER_FLAGS=${exe_flags}")
run("building the CMake host" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-host)
run("running the CMake host" ${run_env} ${WORK_DIR}/cmake-host/consumer)

# By pkg-config, seeing only the installed file.
run("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${pc_dir} PKG_CONFIG_PATH=
    ${PKG_CONFIG} --cflags --libs orbelin)
string(STRIP "${last_output}" pc_flags)
# The .pc file reaches the prefix through its own folder, so the paths are
# compared after resolving them.
string(REGEX MATCHALL "-[IL][^ ]+" search_flags "${pc_flags}")
set(search_paths)
foreach(flag IN LISTS search_flags)
  string(SUBSTRING "${flag}" 0 2 kind)
  string(SUBSTRING "${flag}" 2 -1 path)
  file(REAL_PATH "${path}" path)
  list(APPEND search_paths "${kind}${path}")
endforeach()
file(REAL_PATH ${prefix}/include includedir)
file(REAL_PATH ${libdir} real_libdir)
foreach(expected "-I${includedir}" "-L${real_libdir}")
  if(NOT expected IN_LIST search_paths)
    message(FATAL_ERROR "pkg-config gave '${pc_flags}', which lacks ${expected}")
  endif()
endforeach()
separate_arguments(pc_args UNIX_COMMAND "${pc_flags}")
run("pkg-config libdir" ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${pc_dir} PKG_CONFIG_PATH=
    ${PKG_CONFIG} --variable=libdir orbelin)
string(STRIP "${last_output}" pc_libdir)
run("building the pkg-config host" ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${COMPILE_FLAGS} ${LINK_FLAGS}
    ${SOURCE_DIR}/consumer/main.c ${pc_args} -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/pkg-config-host)
run("running the pkg-config host" ${run_env} ${WORK_DIR}/pkg-config-host)

# The installed tool, by its run path from its own folder, and the Python
# README's first example, as written, with the installed package and the
# library it finds relative to itself.
function(use_installed_programs prefix)
  if(TOOL)
    run("running the installed orbelin-gate" ${run_env} ${prefix}/bin/orbelin-gate
        ${SAMPLES}/method_a_lvot.png ${SAMPLES}/method_a_lvot.json)
    if(NOT last_output MATCHES "\"placed\":true")
      message(FATAL_ERROR "the orbelin-gate in ${prefix} placed no gate:\n${last_output}")
    endif()
  endif()
  if(NOT PYTHON)
    return()
  endif()
  set(python_env ${run_env} PYTHONPATH=${prefix}/${PYTHON_DIR} PYTHONDONTWRITEBYTECODE=1)
  if(PYTHON_PRELOAD)
    list(APPEND python_env LD_PRELOAD=${PYTHON_PRELOAD} ASAN_OPTIONS=detect_leaks=0)
  endif()
  run("running the Python README example" ${python_env} ${PYTHON} ${SOURCE_DIR}/run_python_readme.py
      ${PYTHON_README})
  file(REAL_PATH ${prefix} real_prefix)
  string(REGEX REPLACE "\n$" "" python_lines "${last_output}")
  string(REPLACE "\n" ";" python_lines "${python_lines}")
  list(LENGTH python_lines count)
  if(count LESS 4)
    message(FATAL_ERROR "the Python README example placed no gate:\n${last_output}")
  endif()
  list(GET python_lines -3 module)
  list(GET python_lines -2 loaded)
  list(GET python_lines -1 companion)
  foreach(path module loaded companion)
    file(REAL_PATH "${${path}}" real)
    string(FIND "${real}" "${real_prefix}/" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "the Python example used ${${path}}, not the one under ${prefix}")
    endif()
  endforeach()
endfunction()

use_installed_programs(${prefix})
# A prefix moved elsewhere serves them as well.
file(RENAME ${prefix} ${WORK_DIR}/moved)
use_installed_programs(${WORK_DIR}/moved)
