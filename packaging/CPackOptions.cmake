# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE):
# every time CPack, strip, zip and wixl write into a package is the build's
# SOURCE_DATE_EPOCH, and times that a format keeps in local time (the zip's,
# the installer's cabinet) are written in UTC.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_CORVINEL_SOURCE_DATE_EPOCH}")
set(ENV{TZ} UTC)
