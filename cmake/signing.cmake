# Authenticode signing of everything the Windows build ships, with
# osslsigncode (SHA-256), when a certificate is configured. Nothing of the
# certificate is in the tree: the settings name files outside it, and their
# defaults come from the environment of the first configuration (CI makes a
# throwaway certificate at build time, .ci/run).
#
#   ZTQ_SIGN_CERTIFICATE    the certificate: a PEM file (with ZTQ_SIGN_KEY), or a
#                           PKCS#12 file (.pfx, .p12) that holds the key too
#   ZTQ_SIGN_KEY            the private key of a PEM certificate
#   ZTQ_SIGN_PASSWORD_FILE  a file holding the key's password, if it has one
#   ZTQ_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; empty: no time stamp
#                           (the signatures then expire with the certificate)
#
# ztq_sign_command(OUT FILE) sets OUT to the command that signs FILE in place
# (empty without a certificate); ZTQ_SIGNING is ON when one is configured.
set(ZTQ_SIGN_CERTIFICATE "$ENV{ZTQ_SIGN_CERTIFICATE}" CACHE FILEPATH "Code-signing certificate (PEM or PKCS#12); empty: unsigned")
set(ZTQ_SIGN_KEY "$ENV{ZTQ_SIGN_KEY}" CACHE FILEPATH "Private key of a PEM code-signing certificate")
set(ZTQ_SIGN_PASSWORD_FILE "$ENV{ZTQ_SIGN_PASSWORD_FILE}" CACHE FILEPATH "File holding the signing key's password")
set(ZTQ_SIGN_TIMESTAMP_URL "$ENV{ZTQ_SIGN_TIMESTAMP_URL}" CACHE STRING "RFC 3161 time-stamp server for the signatures")

set(ZTQ_SIGNING OFF)
if(NOT ZTQ_SIGN_CERTIFICATE STREQUAL "")
  set(ZTQ_SIGNING ON)
  find_program(ZTQ_OSSLSIGNCODE osslsigncode REQUIRED)
  if(ZTQ_SIGN_CERTIFICATE MATCHES "\\.(pfx|p12)$")
    set(ZTQ_SIGN_IDENTITY "-pkcs12 '${ZTQ_SIGN_CERTIFICATE}'")
  elseif(ZTQ_SIGN_KEY STREQUAL "")
    message(FATAL_ERROR "ZTQ_SIGN_CERTIFICATE is a PEM certificate: ZTQ_SIGN_KEY must name its key")
  else()
    set(ZTQ_SIGN_IDENTITY "-certs '${ZTQ_SIGN_CERTIFICATE}' -key '${ZTQ_SIGN_KEY}'")
  endif()
  set(ZTQ_SIGN_OPTIONS "")
  if(NOT ZTQ_SIGN_PASSWORD_FILE STREQUAL "")
    string(APPEND ZTQ_SIGN_OPTIONS " -readpass '${ZTQ_SIGN_PASSWORD_FILE}'")
  endif()
  if(NOT ZTQ_SIGN_TIMESTAMP_URL STREQUAL "")
    string(APPEND ZTQ_SIGN_OPTIONS " -ts '${ZTQ_SIGN_TIMESTAMP_URL}'")
  endif()
  set(ZTQ_SIGN_SCRIPT ${CMAKE_BINARY_DIR}/sign-file)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/sign-file.in ${ZTQ_SIGN_SCRIPT} @ONLY)
endif()

function(ztq_sign_command out file)
  if(ZTQ_SIGNING)
    set(${out} sh ${ZTQ_SIGN_SCRIPT} ${file} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
