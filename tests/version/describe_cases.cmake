cmake_minimum_required(VERSION 3.25)
# The version each kind of `git describe` text gives (cmake/version.cmake).
# Run with `cmake -P`; any mismatch is an error.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/version.cmake)

# describe | project version | expected
set(cases
  "|1.0.0|1.0.0"
  "v1.2.0|1.0.0|1.2.0"
  "v1.2.0-dirty|1.2.0|1.2.0+dirty"
  "v1.2.0-4-g1a2b3c4|1.2.0|1.2.0+4.g1a2b3c4"
  "v1.2.0-4-g1a2b3c4-dirty|1.2.0|1.2.0+4.g1a2b3c4.dirty"
  "v10.20.30-123-gdeadbeefcafe|10.20.30|10.20.30+123.gdeadbeefcafe"
  "v1.2.0-rc1|1.2.0|1.2.0~rc1"
  "v1.2.0-rc1-2-gabcdef0|1.2.0|1.2.0~rc1+2.gabcdef0"
  "44230e3|1.0.0|1.0.0+g44230e3"
  "44230e3-dirty|1.0.0|1.0.0+g44230e3.dirty")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 describe)
  list(GET fields 1 project)
  list(GET fields 2 expected)
  vpdiag_version_from_describe(got "${describe}" "${project}")
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "'${describe}' (project ${project}) gave '${got}', expected '${expected}'")
  endif()
endforeach()
