# Bundle settings: build-time values the app reads as if from its bundle. Each is a cache
# variable of the same name, empty unless given (-DQVOneFlavor=dev ...).
set(QV_BUNDLE_KEYS
  QVOneFlavor QVOnePostHogKey QVOneAPIURL QVOneWebURL QVOneGitSHA
  QVOneGoogleAdsClientID QVOneGoogleAdsClientSecret QVOneGoogleAdsDeveloperToken QVOneGoogleAdsOAuthScope
  QVOneWebSearchURL QVOneWebsiteURL QVOneServeSimVersion
  QVOneGoogleOAuthAuthorizeURL QVOneGoogleOAuthTokenURL QVOneGoogleAccountPermissionsURL
  CFBundleShortVersionString CFBundleIdentifier)
set(CFBundleShortVersionString "${PROJECT_VERSION}" CACHE STRING "Application version")
set(CFBundleIdentifier "ai.quorvantel.one" CACHE STRING "Application identifier")
set(QVOneGoogleOAuthAuthorizeURL "https://accounts.google.com/o/oauth2/v2/auth" CACHE STRING "Google's OAuth authorize endpoint")
set(QVOneGoogleOAuthTokenURL "https://oauth2.googleapis.com/token" CACHE STRING "Google's OAuth token endpoint")
set(QVOneGoogleAdsOAuthScope "https://www.googleapis.com/auth/adwords" CACHE STRING "The Google Ads API's OAuth scope")
set(QVOneServeSimVersion "0.1.47" CACHE STRING "The serve-sim helper version that simulator panes run through npx")
set(QVOneGoogleAccountPermissionsURL "https://myaccount.google.com/permissions" CACHE STRING "Where a Google user removes an app's access")
set(bundle_json "{\n")
set(sep "")
foreach(key IN LISTS QV_BUNDLE_KEYS)
  if(NOT DEFINED ${key})
    set(${key} "" CACHE STRING "Bundle setting ${key}")
  endif()
  set(value "${${key}}")
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  if(NOT value STREQUAL "")
    string(APPEND bundle_json "${sep}  \"${key}\": \"${value}\"")
    set(sep ",\n")
  endif()
endforeach()
string(APPEND bundle_json "\n}\n")
set(QV_BUNDLE_JSON ${CMAKE_BINARY_DIR}/generated/bundle.json)
file(CONFIGURE OUTPUT ${QV_BUNDLE_JSON} CONTENT "${bundle_json}")
