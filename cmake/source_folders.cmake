# Each folder of src/ is an object library of its own, compiled with an
# include path that shows only the folders it may use (src/README.md says
# which). That path is a view in the build tree: a folder holding links to
# those folders alone, so that an include of any other folder's header fails
# to compile. Files include by "folder/file.h"; a quoted include first looks
# beside the including file, where no such sub-folder exists, so it too goes
# through the view.
function(orbelin_source_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;SOURCES")
  orbelin_source_view(view ${folder} ${arg_USES})
  set(target orbelin_${folder})
  add_library(${target} OBJECT ${arg_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${view})
  target_link_libraries(${target} PRIVATE opencv::core opencv::imgproc)
  orbelin_library_settings(${target})
  # For another target compiled as part of the folder.
  set_target_properties(${target} PROPERTIES ORBELIN_SOURCE_VIEW ${view})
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
