# The Windows package step after CPack has staged Corvinel.exe and ReadMe.txt
# and made its zip: run by CPack as a post-build script (CMakeLists.txt beside
# this file sets the CPACK_CORVINEL_ values). In order:
#  1. with a code-signing certificate, Corvinel.exe is signed where CPack
#     staged it (a copy: the build's own program stays unsigned);
#  2. the zip is made again from what was staged, in a fixed order, with
#     fixed times and permissions and no owner, so that it is reproducible
#     (CPack's own zip lists the files as the file system returns them and
#     keeps the builder's user id);
#  3. MakeMsi.cmake makes the installer beside it from the same program;
#  4. with a certificate, the installer is signed;
#  5. SHA256SUMS lists the zip and the installer.
#
# Signing is set by four values, given to the package step as
#   cpack ... -D CORVINEL_SIGNING_CERTIFICATE=<file> ...
# or in the environment under the same names; they name files outside the
# repository:
#   CORVINEL_SIGNING_CERTIFICATE    the code-signing certificate (PEM or DER),
#                                   with its chain;
#   CORVINEL_SIGNING_KEY            its private key;
#   CORVINEL_SIGNING_PASSWORD_FILE  a file holding the key's password (optional);
#   CORVINEL_TIMESTAMP_URL          an RFC 3161 time-stamping server (optional;
#                                   without it the signature ends with the
#                                   certificate).
# osslsigncode (Debian's package of that name) signs, with SHA-256.

include(${CMAKE_CURRENT_LIST_DIR}/Checksums.cmake)

foreach(setting CORVINEL_SIGNING_CERTIFICATE CORVINEL_SIGNING_KEY CORVINEL_SIGNING_PASSWORD_FILE CORVINEL_TIMESTAMP_URL)
  if(NOT DEFINED ${setting} AND DEFINED ENV{${setting}})
    set(${setting} "$ENV{${setting}}")
  endif()
endforeach()

set(signing OFF)
if(CORVINEL_SIGNING_CERTIFICATE OR CORVINEL_SIGNING_KEY)
  foreach(setting CORVINEL_SIGNING_CERTIFICATE CORVINEL_SIGNING_KEY)
    if(NOT ${setting} OR NOT EXISTS "${${setting}}")
      message(FATAL_ERROR "Signing: ${setting} names no file (\"${${setting}}\"); give both the certificate and its key")
    endif()
  endforeach()
  find_program(CORVINEL_OSSLSIGNCODE osslsigncode)
  if(NOT CORVINEL_OSSLSIGNCODE)
    message(FATAL_ERROR "Signing: osslsigncode is not installed (Debian package osslsigncode)")
  endif()
  set(signing ON)
else()
  message(STATUS "Corvinel: no code-signing certificate given (CORVINEL_SIGNING_CERTIFICATE, CORVINEL_SIGNING_KEY): "
                 "Corvinel.exe and the installer are not signed")
endif()

# sign(<file>): signs the file in place (Authenticode, for programs and
# Windows Installer packages alike).
function(sign file)
  set(options -certs "${CORVINEL_SIGNING_CERTIFICATE}" -key "${CORVINEL_SIGNING_KEY}" -h sha256
              -n "${CPACK_PACKAGE_NAME}" -i "${CPACK_CORVINEL_HOMEPAGE}")
  if(CORVINEL_SIGNING_PASSWORD_FILE)
    list(APPEND options -readpass "${CORVINEL_SIGNING_PASSWORD_FILE}")
  endif()
  if(CORVINEL_TIMESTAMP_URL)
    list(APPEND options -ts "${CORVINEL_TIMESTAMP_URL}")
  endif()
  file(REMOVE "${file}.signed")
  execute_process(COMMAND "${CORVINEL_OSSLSIGNCODE}" sign ${options} -in "${file}" -out "${file}.signed"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Signing: osslsigncode could not sign ${file}:\n${output}")
  endif()
  file(RENAME "${file}.signed" "${file}")
  get_filename_component(name "${file}" NAME)
  message(STATUS "Corvinel: signed ${name}")
endfunction()

set(staged "${CPACK_TEMPORARY_DIRECTORY}")
get_filename_component(top "${staged}" NAME)
get_filename_component(staging "${staged}" DIRECTORY)
file(GLOB_RECURSE staged_files LIST_DIRECTORIES false RELATIVE "${staged}" "${staged}/*")
list(SORT staged_files)
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.zip$")
list(LENGTH CPACK_PACKAGE_FILES zip_count)
if(NOT zip_count EQUAL 1 OR NOT staged_files)
  message(FATAL_ERROR "WindowsPackages: CPack made no one zip (\"${CPACK_PACKAGE_FILES}\") of staged files in ${staged}")
endif()
set(zip "${CPACK_PACKAGE_FILES}")

if(signing)
  sign("${staged}/Corvinel.exe")
endif()

# The zip: Info-ZIP's zip without extra fields (-X: no owner, no Unix
# times), the files by name, all of them stamped SOURCE_DATE_EPOCH in UTC
# (a zip keeps local times), programs 755 and the rest 644.
find_program(CORVINEL_ZIP zip)
if(NOT CORVINEL_ZIP)
  message(FATAL_ERROR "WindowsPackages: zip is not installed (Debian package zip)")
endif()
set(entries "")
foreach(staged_file IN LISTS staged_files)
  if(staged_file MATCHES "\\.exe$")
    file(CHMOD "${staged}/${staged_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${staged}/${staged_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}" "${staged}/${staged_file}" COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND entries "${top}/${staged_file}")
endforeach()
file(REMOVE "${zip}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${CORVINEL_ZIP}" -X -q -9 "${zip}" ${entries}
                WORKING_DIRECTORY "${staging}" RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
  message(FATAL_ERROR "WindowsPackages: zip could not make ${zip}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/MakeMsi.cmake)
if(signing)
  sign("${msi}")
endif()

# CPack copies the zip beside the installer after this script.
corvinel_write_checksums("${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${zip}" "${msi}")
