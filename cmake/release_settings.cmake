# The values a build is made for: the update server's host, the publisher whose signature an update
# must carry (its name and up to two key pins), and the online help page. They are generated into a
# source of their own (update/release_settings.cpp.in), so that a test program can be linked with
# other values than the program's, and into release_settings.txt, which the release zip's README is
# made from (tools/make_release_zip.py).
#
# As an include: release_settings(OUT_DIR HOST SIGNER KEYS HELP_URL) writes OUT_DIR/release_settings.cpp
# and OUT_DIR/release_settings.txt. As a script (cmake -P, for values known only at build time):
# -DOUT_DIR= -DHOST= -DSIGNER= -DKEY_FILE= (a file whose first line is the one key) -DHELP_URL=.
set(RELEASE_SETTINGS_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../update/release_settings.cpp.in)

function(release_settings out_dir host signer keys help_url)
  # Each value goes into a C++ string literal: only characters that need no escaping are taken.
  if(NOT host MATCHES "^[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "the update host '${host}' is not a host name or address (no scheme, port or path)")
  endif()
  if(NOT signer MATCHES "^[A-Za-z0-9 .,()&'-]+$")
    message(FATAL_ERROR "the update signer '${signer}' has characters a certificate name here may not")
  endif()
  if(NOT help_url MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/[A-Za-z0-9._~/%-]*$")
    message(FATAL_ERROR "the help address '${help_url}' is not an https:// address of a page")
  endif()
  list(LENGTH keys count)
  if(count GREATER 2)
    message(FATAL_ERROR "at most two update key pins (the key in use and the next one): ${keys}")
  endif()
  foreach(key ${keys})
    if(NOT key MATCHES "^[0-9a-fA-F]+$")
      message(FATAL_ERROR "the update key pin '${key}' is not in hexadecimal")
    endif()
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 64)
      message(FATAL_ERROR "the update key pin '${key}' is not a SHA-256 (64 hexadecimal digits)")
    endif()
  endforeach()
  set(RELEASE_UPDATE_KEY "")
  set(RELEASE_UPDATE_NEXT_KEY "")
  if(count GREATER 0)
    list(GET keys 0 RELEASE_UPDATE_KEY)
    string(TOLOWER "${RELEASE_UPDATE_KEY}" RELEASE_UPDATE_KEY)
  endif()
  if(count GREATER 1)
    list(GET keys 1 RELEASE_UPDATE_NEXT_KEY)
    string(TOLOWER "${RELEASE_UPDATE_NEXT_KEY}" RELEASE_UPDATE_NEXT_KEY)
  endif()
  set(RELEASE_UPDATE_HOST "${host}")
  set(RELEASE_UPDATE_SIGNER "${signer}")
  set(RELEASE_HELP_URL "${help_url}")
  configure_file(${RELEASE_SETTINGS_TEMPLATE} ${out_dir}/release_settings.cpp @ONLY)
  string(REPLACE ";" " " pins "${keys}")
  file(WRITE ${out_dir}/release_settings.txt.new
       "update_host=${host}\nupdate_signer=${signer}\nupdate_keys=${pins}\nhelp_url=${help_url}\n")
  # Rewritten only when it changes, so that a new configure run rebuilds nothing.
  file(COPY_FILE ${out_dir}/release_settings.txt.new ${out_dir}/release_settings.txt ONLY_IF_DIFFERENT)
  file(REMOVE ${out_dir}/release_settings.txt.new)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS "${KEY_FILE}" key LIMIT_COUNT 1)
  release_settings("${OUT_DIR}" "${HOST}" "${SIGNER}" "${key}" "${HELP_URL}")
endif()
