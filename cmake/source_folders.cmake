# Each folder of src/ is an object library of its own, compiled with an
# include path that shows only the folders it may use (src/README.md says
# which). That path is a view in the build tree: a folder holding links to
# those folders alone, so that an include of any other folder's header fails
# to compile. Files include by "folder/file.h"; a quoted include first looks
# beside the including file, where no such sub-folder exists, so it too goes
# through the view. The same rule holds for links: see
# orbelin_source_link_checks.
function(orbelin_source_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;SOURCES")
  orbelin_source_objects(${folder} orbelin_${folder} USES ${arg_USES} SOURCES ${arg_SOURCES})
  orbelin_library_settings(orbelin_${folder})
endfunction()

# The object library `target` of src/`folder`, seeing the folders it uses,
# without the library's compile settings (the companions have their own).
function(orbelin_source_objects folder target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "USES;SOURCES")
  orbelin_source_view(view ${folder} ${arg_USES})
  add_library(${target} OBJECT ${arg_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${view})
  target_link_libraries(${target} PRIVATE opencv::core opencv::imgproc)
  # For another target compiled as part of the folder, and the link check.
  set_target_properties(${target} PROPERTIES ORBELIN_SOURCE_VIEW ${view} ORBELIN_SOURCE_USES "${arg_USES}")
  set_property(GLOBAL APPEND PROPERTY ORBELIN_SOURCE_FOLDERS_CHECKED ${folder})
  set_property(GLOBAL PROPERTY ORBELIN_SOURCE_TARGET_${folder} ${target})
endfunction()

# An include path keeps a folder from naming another folder's declarations,
# not from calling what it declares itself and another folder defines. So
# each folder's objects are also linked, with only the objects of the folders
# it may use (and of those they may use), into a shared object of its own
# that may leave nothing undefined: a call into a folder the table does not
# allow fails the build, naming the symbol. Those objects are made for the
# check alone and never installed. A sanitized build leaves the sanitizers'
# runtime undefined in any shared object, so it has no check; the others do.
function(orbelin_source_link_checks)
  if(WIN32 OR ORBELIN_SANITIZE)
    return()
  endif()
  get_property(folders GLOBAL PROPERTY ORBELIN_SOURCE_FOLDERS_CHECKED)
  foreach(folder IN LISTS folders)
    # The folders it may use, and theirs, once each.
    set(linked ${folder})
    set(pending ${folder})
    while(pending)
      list(POP_FRONT pending current)
      get_property(target GLOBAL PROPERTY ORBELIN_SOURCE_TARGET_${current})
      get_target_property(uses ${target} ORBELIN_SOURCE_USES)
      foreach(used IN LISTS uses)
        if(NOT used IN_LIST linked)
          list(APPEND linked ${used})
          list(APPEND pending ${used})
        endif()
      endforeach()
    endwhile()
    set(objects)
    foreach(used IN LISTS linked)
      get_property(target GLOBAL PROPERTY ORBELIN_SOURCE_TARGET_${used})
      list(APPEND objects $<TARGET_OBJECTS:${target}>)
    endforeach()
    set(check orbelin_links_${folder})
    add_library(${check} SHARED ${objects})
    set_target_properties(${check} PROPERTIES LINKER_LANGUAGE CXX
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src_link_checks)
    target_link_libraries(${check} PRIVATE opencv::core opencv::imgproc)
    target_link_options(${check} PRIVATE "LINKER:--no-undefined")
  endforeach()
endfunction()

# The view of `folder` and the folders it uses, in out_var.
function(orbelin_source_view out_var folder)
  set(view ${PROJECT_BINARY_DIR}/src_views/${folder})
  file(MAKE_DIRECTORY ${view})
  # Links an earlier configuration made go first, in case the rule changed.
  # Removing a link leaves the folder it points to alone.
  file(GLOB old_links ${view}/*)
  foreach(link IN LISTS old_links)
    file(REMOVE ${link})
  endforeach()
  foreach(used IN ITEMS ${folder} ${ARGN})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${used})
      message(FATAL_ERROR "src/${folder} uses src/${used}, which does not exist")
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${used} ${view}/${used} SYMBOLIC)
  endforeach()
  set(${out_var} ${view} PARENT_SCOPE)
endfunction()

# How the library's own code is compiled, whichever target it is in.
function(orbelin_library_settings target)
  target_compile_options(${target} PRIVATE ${ORBELIN_EXACT_FLAGS} ${ORBELIN_WARNINGS})
  # Only the library's own code is built as the exporting side of the header.
  target_compile_definitions(${target} PRIVATE ORBELIN_BUILDING)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
