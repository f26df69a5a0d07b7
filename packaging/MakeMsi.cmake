# Makes Corvinel-<version>-x64.msi beside the zip, when CPack has made the
# zip: wixl builds Corvinel.wxs around the Corvinel.exe that CPack staged for
# the zip (stripped as it is there) and the program's icon. Run by CPack as a
# post-build script (CMakeLists.txt beside this file sets the CPACK_CORVINEL_
# values).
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
set(work "${CPACK_TEMPORARY_DIRECTORY}/msi")
file(MAKE_DIRECTORY "${work}")
file(COPY "${staged}/Corvinel.exe" "${CPACK_CORVINEL_MSI_ICON}" DESTINATION "${work}")
get_filename_component(icon "${CPACK_CORVINEL_MSI_ICON}" NAME)
file(SIZE "${staged}/Corvinel.exe" program_bytes)
math(EXPR program_kilobytes "(${program_bytes} + 1023) / 1024")
execute_process(
  COMMAND "${CPACK_CORVINEL_WIXL}" --arch x64
          -D "ProductName=${CPACK_PACKAGE_NAME}"
          -D "ProductVersion=${CPACK_CORVINEL_MSI_VERSION}"
          -D "Manufacturer=${CPACK_PACKAGE_VENDOR}"
          -D "UpgradeCode=${CPACK_CORVINEL_MSI_UPGRADE_CODE}"
          -D "ProductCode=${product_code}"
          -D "ProgramFile=Corvinel.exe"
          -D "IconFile=${icon}"
          -D "ProgramSize=${program_kilobytes}"
          -o "${msi}" "${CPACK_CORVINEL_MSI_SOURCE}"
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS "${msi}")
  message(FATAL_ERROR "MakeMsi: wixl could not make ${msi}:\n${output}")
endif()
message(STATUS "Corvinel: package: ${msi} generated.")
