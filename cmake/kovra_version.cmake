# The version that every binary carries, worked out in one place:
#
#   KOVRA_VERSION_STRING  MAJOR.MINOR.BUILD.0: the four parts of the Windows file version
#   KOVRA_BUILD_NUMBER    the environment's KOVRA_BUILD_NUMBER when set (a CI system's run
#                         number, 0 to 65535), else the number of commits up to HEAD; 0
#                         outside a git checkout
#   KOVRA_COMMIT          the first 12 hex digits of HEAD; "unknown" outside a git checkout
#   KOVRA_VERSION_TEXT    all three as people read them: "0.1.305.0 (build 305, commit
#                         0123456789ab)", in the release's README and kovractl --version
#
# They are read when the tree is configured, and a commit or a checkout configures the tree
# again, so a binary never names a commit it was not built from. Only the files that use them
# are compiled again then: kovra_stamp_version() gives them to a target's version resource
# and to the sources named, never to a whole target.
include_guard(GLOBAL)

find_package(Git QUIET)
set(KOVRA_COMMIT unknown)
set(kovra_commit_count 0)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE kovra_head OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE kovra_git_failed ERROR_QUIET)
  if(NOT kovra_git_failed)
    set(KOVRA_COMMIT ${kovra_head})
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE kovra_commit_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # What moves when HEAD does: HEAD itself (a checkout), its reflog (every commit, reset or
    # checkout) and the branch it names.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path HEAD --git-path logs/HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE kovra_head_files OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE kovra_branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(kovra_branch)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${kovra_branch} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE kovra_branch_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(APPEND kovra_head_files "\n${kovra_branch_file}")
    endif()
    string(REPLACE "\n" ";" kovra_head_files "${kovra_head_files}")
    foreach(file IN LISTS kovra_head_files)
      get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      if(EXISTS "${file}")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
      endif()
    endforeach()
  endif()
endif()

if(DEFINED ENV{KOVRA_BUILD_NUMBER} AND NOT "$ENV{KOVRA_BUILD_NUMBER}" STREQUAL "")
  set(KOVRA_BUILD_NUMBER "$ENV{KOVRA_BUILD_NUMBER}")
else()
  set(KOVRA_BUILD_NUMBER ${kovra_commit_count})
endif()
# A part of a Windows file version holds 16 bits.
if(NOT KOVRA_BUILD_NUMBER MATCHES "^[0-9]+$" OR KOVRA_BUILD_NUMBER GREATER 65535)
  message(FATAL_ERROR "the build number \"${KOVRA_BUILD_NUMBER}\" is not a whole number from 0 to 65535: "
    "set KOVRA_BUILD_NUMBER to one, or unset it to number the build by its commit count")
endif()
math(EXPR KOVRA_BUILD_NUMBER "${KOVRA_BUILD_NUMBER}")  # no leading zeros
set(KOVRA_VERSION_STRING "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${KOVRA_BUILD_NUMBER}.0")
set(KOVRA_VERSION_TEXT "${KOVRA_VERSION_STRING} (build ${KOVRA_BUILD_NUMBER}, commit ${KOVRA_COMMIT})")
message(STATUS "kovra ${KOVRA_VERSION_TEXT}")
# What the release's README names the build by (./dev package).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kovra-version.txt CONTENT "${KOVRA_VERSION_TEXT}\n")
# For kovra_stamp_version in any directory.
foreach(name KOVRA_VERSION_STRING KOVRA_BUILD_NUMBER KOVRA_COMMIT KOVRA_VERSION_TEXT)
  set_property(GLOBAL PROPERTY ${name} "${${name}}")
endforeach()

# kovra_stamp_version(TARGET [DESCRIPTION text] [SOURCES file...])
# With DESCRIPTION, on Windows, TARGET (a DLL or a program) gets a version resource: the
# version, the build number and the commit, with DESCRIPTION as what the file's properties
# show. The SOURCES (files of TARGET, in the calling directory; any target, an object
# library too) are compiled with the definitions KOVRA_VERSION_STRING ("0.1.305.0"),
# KOVRA_BUILD_NUMBER (305), KOVRA_COMMIT ("0123456789ab") and KOVRA_VERSION_TEXT; a file with
# definitions of its own is compiled outside the target's batches. Call it where TARGET is defined.
function(kovra_stamp_version target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "SOURCES")
  foreach(name KOVRA_VERSION_STRING KOVRA_BUILD_NUMBER KOVRA_COMMIT KOVRA_VERSION_TEXT)
    get_property(${name} GLOBAL PROPERTY ${name})
  endforeach()
  if(arg_SOURCES)
    set_property(SOURCE ${arg_SOURCES} APPEND PROPERTY COMPILE_DEFINITIONS
      KOVRA_VERSION_STRING="${KOVRA_VERSION_STRING}" KOVRA_BUILD_NUMBER=${KOVRA_BUILD_NUMBER}
      KOVRA_COMMIT="${KOVRA_COMMIT}" KOVRA_VERSION_TEXT="${KOVRA_VERSION_TEXT}")
  endif()
  if(NOT WIN32 OR NOT arg_DESCRIPTION)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    set(KOVRA_FILE_TYPE VFT_DLL)
    set(KOVRA_FILE_NAME ${name}.dll)
  elseif(type STREQUAL "EXECUTABLE")
    set(KOVRA_FILE_TYPE VFT_APP)
    set(KOVRA_FILE_NAME ${name}.exe)
  else()
    message(FATAL_ERROR "kovra_stamp_version: ${target} is neither a DLL nor a program")
  endif()
  set(KOVRA_FILE_DESCRIPTION "${arg_DESCRIPTION}")
  enable_language(RC)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/kovra_version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
