# The Debian changelog, written from the NEWS file at configure time. NEWS lists each release
# as a heading "VERSION (YYYY-MM-DD)" underlined with dashes, followed by items that start
# with "- " and go on over lines indented by two spaces; each release becomes one changelog
# entry of the same items. The newest release must be the project's version with its release
# date, so that the version is written down in one place and NEWS cannot be forgotten.

# "Mon, 14 Dec 2026", the date part of a changelog entry's signature line, without running
# the date command: the day of the week comes from the count of days since 1970-01-01, a
# Thursday (the civil-from-days algorithm for the proleptic Gregorian calendar).
function(quillock_rfc2822_day out year month day)
  # Leading zeros are dropped so that the numbers are read as decimal.
  foreach(part year month day)
    string(REGEX REPLACE "^0+([0-9])" "\\1" ${part} "${${part}}")
  endforeach()
  if(month LESS 3)
    math(EXPR y "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  else()
    set(y ${year})
    math(EXPR shifted_month "${month} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR year_of_era "${y} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR weekday "(${days} + 4) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out} "${weekday_name}, ${day} ${month_name} ${year}" PARENT_SCOPE)
endfunction()

# Writes the changelog of PACKAGE to OUTPUT from NEWS, signed by MAINTAINER ("Name <address>").
function(quillock_debian_changelog)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NEWS;OUTPUT;PACKAGE;VERSION;DATE;MAINTAINER" "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_NEWS}")
  file(READ "${arg_NEWS}" rest)
  string(REPLACE "\r" "" rest "\n${rest}")
  set(heading "\n([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)\n-+\n")

  # The releases are taken from the last one up, each entry put in front of the later ones.
  set(changelog "")
  set(newest "")
  while(rest MATCHES "^(.*)${heading}(.*)$")
    set(before "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
    set(year "${CMAKE_MATCH_3}")
    set(month "${CMAKE_MATCH_4}")
    set(day "${CMAKE_MATCH_5}")
    set(items "${CMAKE_MATCH_6}")
    set(newest "${version} (${year}-${month}-${day})")
    quillock_rfc2822_day(signed_on ${year} ${month} ${day})

    # "- item" becomes "  * item" and its indented lines move two columns to the right.
    string(STRIP "${items}" items)
    if(NOT items MATCHES "^- ")
      message(FATAL_ERROR "${arg_NEWS}: release ${version} has no items starting with \"- \"")
    endif()
    string(REGEX REPLACE "\n([^\n])" "\n  \\1" items "\n${items}")
    string(REGEX REPLACE "\n  - " "\n  * " items "${items}")
    string(REGEX REPLACE "\n\n+" "\n" items "${items}")

    string(PREPEND changelog
           "${arg_PACKAGE} (${version}) unstable; urgency=medium\n${items}\n\n"
           " -- ${arg_MAINTAINER}  ${signed_on} 00:00:00 +0000\n\n")
    set(rest "${before}")
  endwhile()

  if(NOT newest STREQUAL "${arg_VERSION} (${arg_DATE})")
    if(newest STREQUAL "")
      set(newest "none")
    endif()
    message(FATAL_ERROR "${arg_NEWS}: its newest release is ${newest}, but the project is version "
                        "${arg_VERSION} of ${arg_DATE}: add the release to NEWS, or correct it")
  endif()
  string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
  file(WRITE "${arg_OUTPUT}" "${changelog}")
endfunction()
