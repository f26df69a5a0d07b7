# Makes Corvinel-<version>-x64.msi beside the zip, when CPack has made the
# zip: wixl builds Corvinel.wxs around the Corvinel.exe that CPack staged for
# the zip (stripped as it is there) and the program's icon. Part of the
# package step (WindowsPackages.cmake; CMakeLists.txt beside this file sets
# the CPACK_CORVINEL_ values). Sets msi to the package's path.
#
# The product code is made from the upgrade code and the version, so every
# build of one version is the same product to the installer: a package run a
# second time finds itself installed rather than making a second entry in
# "Apps".
string(UUID product_code NAMESPACE "${CPACK_CORVINEL_MSI_UPGRADE_CODE}"
       NAME "${CPACK_PACKAGE_NAME} ${CPACK_CORVINEL_MSI_VERSION}" TYPE SHA1 UPPER)
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT EXISTS "${staged}/Corvinel.exe")
  message(FATAL_ERROR "MakeMsi: CPack staged no Corvinel.exe in ${staged}")
endif()
set(msi "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-${CPACK_CORVINEL_MSI_VERSION}-x64.msi")

# wixl finds source files only by paths relative to its current directory.
# The cabinet inside keeps each file's time, in local time: both are stamped
# SOURCE_DATE_EPOCH and wixl runs in UTC.
set(work "${CPACK_TEMPORARY_DIRECTORY}-msi")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
file(COPY "${staged}/Corvinel.exe" "${CPACK_CORVINEL_MSI_ICON}" DESTINATION "${work}")
get_filename_component(icon "${CPACK_CORVINEL_MSI_ICON}" NAME)
execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}" "${work}/Corvinel.exe" "${work}/${icon}"
                COMMAND_ERROR_IS_FATAL ANY)
file(SIZE "${staged}/Corvinel.exe" program_bytes)
math(EXPR program_kilobytes "(${program_bytes} + 1023) / 1024")
set(defines
    "ProductName=${CPACK_PACKAGE_NAME}"
    "ProductVersion=${CPACK_CORVINEL_MSI_VERSION}"
    "Manufacturer=${CPACK_PACKAGE_VENDOR}"
    "UpgradeCode=${CPACK_CORVINEL_MSI_UPGRADE_CODE}"
    "ProductCode=${product_code}"
    "ProgramFile=Corvinel.exe"
    "IconFile=${icon}"
    "ProgramSize=${program_kilobytes}")

set(remove_file_row "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) \
VALUES ('RemoveProgramFolderSettings', 'Program', 'Corvinel.ini', 'INSTALLDIR', 2)")

# The package code names one package's content: Windows Installer takes two
# packages with one code for the same. It is made from everything the
# package is made of (the files, the WiX source and the values above), so
# that the same content always has the same code and any change a new one.
set(content "")
foreach(input "${work}/Corvinel.exe" "${work}/${icon}" "${CPACK_CORVINEL_MSI_SOURCE}")
  file(SHA256 "${input}" hash)
  string(APPEND content "${hash} ")
endforeach()
string(SHA256 content "${content}${defines}${remove_file_row}")
string(UUID package_code NAMESPACE "${CPACK_CORVINEL_MSI_UPGRADE_CODE}" NAME "package ${content}" TYPE SHA1 UPPER)

# wixl stamps the summary with the time it runs and draws a random package
# code: it runs at SOURCE_DATE_EPOCH, held still by faketime, and its code
# is replaced by the one above (the same length, in the summary's text).
string(TIMESTAMP build_time "%Y-%m-%d %H:%M:%S" UTC)  # SOURCE_DATE_EPOCH's
set(wixl_defines "")
foreach(define IN LISTS defines)
  list(APPEND wixl_defines -D "${define}")
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
          "${CPACK_CORVINEL_FAKETIME}" -f "${build_time}"
          "${CPACK_CORVINEL_WIXL}" --arch x64 ${wixl_defines} -o "${msi}" "${CPACK_CORVINEL_MSI_SOURCE}"
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS "${msi}")
  message(FATAL_ERROR "MakeMsi: wixl could not make ${msi}:\n${output}")
endif()
# What wixl cannot say: Corvinel.ini in the program's own folder goes on
# uninstall (install mode 2), with the Program component (Corvinel.wxs).
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${CPACK_CORVINEL_FAKETIME}" -f "${build_time}"
          "${CPACK_CORVINEL_MSIBUILD}" "${msi}" -q "${remove_file_row}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "MakeMsi: msibuild could not add to ${msi}:\n${output}")
endif()
execute_process(COMMAND "${CPACK_CORVINEL_MSIINFO}" suminfo "${msi}" OUTPUT_VARIABLE summary COMMAND_ERROR_IS_FATAL ANY)
if(NOT summary MATCHES "Revision number \\(UUID\\): ({[-0-9A-F]+})")
  message(FATAL_ERROR "MakeMsi: no package code in the summary of ${msi}:\n${summary}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "WIXL_CODE=${CMAKE_MATCH_1}" "PACKAGE_CODE={${package_code}}"
          perl -0777 -i -pe "\$n = s/\\Q\$ENV{WIXL_CODE}\\E/\$ENV{PACKAGE_CODE}/g; END { exit(\$n == 1 ? 0 : 1) }" "${msi}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "MakeMsi: the package code ${CMAKE_MATCH_1} is not once in ${msi}")
endif()
message(STATUS "Corvinel: package: ${msi} generated.")
