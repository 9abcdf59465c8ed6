# orbelin-gate's rooms (tools/gate/README.md), each an object library
# compiled with an include path that shows only the rooms it may include, as
# src/'s folders are (cmake/source_folders.cmake). Files include by
# "gate/room/file.h", so a room's view is a folder holding gate/, and in it a
# link to each room it may use: an include of any other room's header fails
# to compile. A quoted include first looks beside the including file, where
# no gate/ sub-folder exists, so it too goes through the view.
#
# orbelin_gate_room(ROOM [USES ROOM...] LIBRARIES TARGET...): the object
# library orbelin_gate_ROOM of tools/gate/ROOM/*.cpp, given the include
# paths and settings of the libraries it is compiled against.
function(orbelin_gate_room room)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;LIBRARIES")
  orbelin_gate_view(view ${room} ${room} ${arg_USES})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/gate/${room}/*.cpp)
  set(target orbelin_gate_${room})
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PRIVATE ${view})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  target_compile_options(${target} PRIVATE ${ORBELIN_WARNINGS})
  # Linked into the plugin's shared object as well as the tool.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON ORBELIN_GATE_USES "${arg_USES}")
endfunction()

# A folder, in out_var, showing the rooms named as gate/ROOM.
function(orbelin_gate_view out_var name)
  set(view ${PROJECT_BINARY_DIR}/gate_views/${name})
  file(MAKE_DIRECTORY ${view}/gate)
  # Links an earlier configuration made go first, in case the rule changed.
  # Removing a link leaves the room it points to alone.
  file(GLOB old_links ${view}/gate/*)
  foreach(link IN LISTS old_links)
    file(REMOVE ${link})
  endforeach()
  foreach(room IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/tools/gate/${room})
      message(FATAL_ERROR "tools/gate/${name} uses tools/gate/${room}, which does not exist")
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tools/gate/${room} ${view}/gate/${room} SYMBOLIC)
  endforeach()
  set(${out_var} ${view} PARENT_SCOPE)
endfunction()

# An include path keeps a room from naming another room's declarations, not
# from calling what another room defines. So each room's objects are also
# linked with only those of the rooms it may use (one level: no room uses a
# room that uses another) and the libraries, into a shared object that may
# leave nothing undefined: a call into a room the table does not allow fails
# the build, naming the symbol. Made for the check alone, never installed; a
# sanitized build leaves the sanitizers' runtime undefined, so it has none.
function(orbelin_gate_link_checks)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "ROOMS;LIBRARIES")
  if(WIN32 OR ORBELIN_SANITIZE)
    return()
  endif()
  foreach(room IN LISTS arg_ROOMS)
    get_target_property(uses orbelin_gate_${room} ORBELIN_GATE_USES)
    set(objects)
    foreach(used IN ITEMS ${room} ${uses})
      list(APPEND objects $<TARGET_OBJECTS:orbelin_gate_${used}>)
    endforeach()
    set(check orbelin_gate_links_${room})
    add_library(${check} SHARED ${objects})
    set_target_properties(${check} PROPERTIES LINKER_LANGUAGE CXX
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/gate_link_checks)
    target_link_libraries(${check} PRIVATE ${arg_LIBRARIES})
    target_link_options(${check} PRIVATE "LINKER:--no-undefined")
  endforeach()
endfunction()
