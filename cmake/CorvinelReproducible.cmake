# What makes two builds of one commit give the same bytes, in whatever folder,
# at whatever time, time zone, locale and umask they are made:
#  - CORVINEL_SOURCE_DATE_EPOCH, the one time every made file is stamped
#    with: SOURCE_DATE_EPOCH where the environment sets it (as Debian's
#    tools do), and otherwise the date of the newest entry of
#    packaging/changelog. The build hands it to the tools it runs (Qt's
#    resource compiler stamps the files it embeds with it), and the package
#    step to CPack, gzip, zip and wixl;
#  - the folder of the checkout written as "." (and a build folder outside it
#    as "build") in everything the compiler writes: debug information,
#    __FILE__, assertions;
#  - no time of linking in Corvinel.exe's header (its TimeDateStamp is 0).
# It also gives CORVINEL_RELEASE_DATE, the changelog's newest date as
# YYYY-MM-DD, for the package's metainfo.

# The trailer of the newest entry: " -- Name <mail>  Tue, 15 Dec 2026 10:00:00 +0000".
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog corvinel_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT corvinel_changelog_trailer MATCHES
   ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "packaging/changelog: no date in \"${corvinel_changelog_trailer}\"")
endif()
set(corvinel_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND corvinel_months "${CMAKE_MATCH_2}" corvinel_month)
if(corvinel_month LESS 0)
  message(FATAL_ERROR "packaging/changelog: no month \"${CMAKE_MATCH_2}\" in \"${corvinel_changelog_trailer}\"")
endif()
math(EXPR corvinel_month "${corvinel_month} + 1")
set(corvinel_day "${CMAKE_MATCH_1}")
set(corvinel_year "${CMAKE_MATCH_3}")
# Two digits each; a leading 1 keeps math() from reading 08 as octal.
math(EXPR corvinel_hour "1${CMAKE_MATCH_4} - 100")
math(EXPR corvinel_minute "1${CMAKE_MATCH_5} - 100")
math(EXPR corvinel_second "1${CMAKE_MATCH_6} - 100")
math(EXPR corvinel_offset_hours "1${CMAKE_MATCH_8} - 100")
math(EXPR corvinel_offset_minutes "1${CMAKE_MATCH_9} - 100")
set(corvinel_offset_sign "${CMAKE_MATCH_7}")
string(REGEX REPLACE "^0" "" corvinel_day "${corvinel_day}")

string(REGEX REPLACE "^([0-9])$" "0\\1" corvinel_month_2 "${corvinel_month}")
string(REGEX REPLACE "^([0-9])$" "0\\1" corvinel_day_2 "${corvinel_day}")
set(CORVINEL_RELEASE_DATE "${corvinel_year}-${corvinel_month_2}-${corvinel_day_2}")

# Days since 1970-01-01 of a date of the Gregorian calendar (the years from
# March, so that the leap day comes last; all after 1970, so no negatives).
if(corvinel_month GREATER 2)
  set(corvinel_march_year ${corvinel_year})
  math(EXPR corvinel_march_month "${corvinel_month} - 3")
else()
  math(EXPR corvinel_march_year "${corvinel_year} - 1")
  math(EXPR corvinel_march_month "${corvinel_month} + 9")
endif()
math(EXPR corvinel_days
     "365 * ${corvinel_march_year} + ${corvinel_march_year} / 4 - ${corvinel_march_year} / 100
      + ${corvinel_march_year} / 400 + (153 * ${corvinel_march_month} + 2) / 5 + ${corvinel_day} - 1 - 719468")
# A time zone east of UTC (+hhmm) is ahead of it.
math(EXPR corvinel_offset "${corvinel_offset_hours} * 3600 + ${corvinel_offset_minutes} * 60")
if(corvinel_offset_sign STREQUAL "-")
  math(EXPR corvinel_offset "0 - ${corvinel_offset}")
endif()
math(EXPR corvinel_changelog_epoch
     "${corvinel_days} * 86400 + ${corvinel_hour} * 3600 + ${corvinel_minute} * 60 + ${corvinel_second} - ${corvinel_offset}")

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a number of seconds")
  endif()
  set(CORVINEL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(CORVINEL_SOURCE_DATE_EPOCH "${corvinel_changelog_epoch}")
endif()

# Every custom command of the build (Qt's resource compiler, gzip) sees it.
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CORVINEL_SOURCE_DATE_EPOCH}")

# GCC and clang apply the last matching map first: a build folder outside the
# checkout is named "build"; one inside it is covered by the first map.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  file(RELATIVE_PATH corvinel_build_in_source ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(corvinel_build_in_source MATCHES "^\\.\\.")
    add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()
