# Writes the page's service worker (sw.js in the page's folder) from web/sw.js: the
# version is a hash of every file it keeps, so that any change to the page makes a new
# worker, which replaces the files kept before.
#   cmake -DPAGE_DIR=DIR -DTEMPLATE=web/sw.js "-DFILES=index.html;tavio.js;..." -P service_worker.cmake
foreach(var PAGE_DIR TEMPLATE FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "service_worker.cmake needs -D${var}=...")
  endif()
endforeach()

set(hashes "")
set(quoted "")
foreach(name IN LISTS FILES)
  if(NOT EXISTS ${PAGE_DIR}/${name})
    message(FATAL_ERROR "service_worker.cmake: ${PAGE_DIR}/${name} is missing")
  endif()
  file(SHA256 ${PAGE_DIR}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  if(quoted)
    string(APPEND quoted ", ")
  endif()
  string(APPEND quoted "'${name}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 TAVIO_PAGE_VERSION)
set(TAVIO_PAGE_FILES "${quoted}")
configure_file(${TEMPLATE} ${PAGE_DIR}/sw.js @ONLY)
