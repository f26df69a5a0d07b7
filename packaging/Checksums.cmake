# corvinel_write_checksums(<SHA256SUMS> <package>...): writes the SHA-256 of
# each package, one line each, sorted by file name, in the form that
# `sha256sum -c SHA256SUMS` checks beside the packages. Used by the package
# step (CPack's post-build scripts), where a package may still be where CPack
# made it before it copies it to its folder: lines name a package by its file
# name alone.
function(corvinel_write_checksums sums)
  set(entries "")
  foreach(package IN LISTS ARGN)
    file(SHA256 "${package}" hash)
    get_filename_component(name "${package}" NAME)
    list(APPEND entries "${name}|${hash}")
  endforeach()
  list(SORT entries)
  set(text "")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 hash)
    string(APPEND text "${hash}  ${name}\n")
  endforeach()
  file(WRITE "${sums}" "${text}")
endfunction()

