# The Debian package step after CPack has made the .deb: run by CPack as a
# post-build script (CMakeLists.txt beside this file sets it).
#  1. The three members of the package's ar archive (debian-binary,
#     control.tar.gz, data.tar.gz) keep the permissions CPack wrote them with,
#     which follow the builder's umask: each is set to 644, as dpkg-deb makes
#     them, so that the package is the same under any umask.
#  2. SHA256SUMS lists the package.
include(${CMAKE_CURRENT_LIST_DIR}/Checksums.cmake)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND perl -e [=[
      open(my $deb, "+<", $ARGV[0]) or die "$ARGV[0]: $!\n";
      binmode $deb;
      my ($magic, $header);
      read($deb, $magic, 8) == 8 && $magic eq "!<arch>\n" or die "$ARGV[0]: not an ar archive\n";
      # Each member: a 60-byte header (the mode at byte 40, 8 characters; the
      # size at byte 48, 10 characters), its bytes, padded to an even length.
      my $offset = 8;
      while (seek($deb, $offset, 0) && read($deb, $header, 60) == 60) {
        substr($header, 58, 2) eq "`\n" or die "$ARGV[0]: a broken member header at $offset\n";
        my $size = substr($header, 48, 10) + 0;
        seek($deb, $offset + 40, 0);
        print $deb "100644  ";
        $offset += 60 + $size + $size % 2;
      }
      close($deb) or die "$ARGV[0]: $!\n";
    ]=] "${package}"
    RESULT_VARIABLE status
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "DebianPackage: could not set the permissions in ${package}:\n${output}")
  endif()
endforeach()

corvinel_write_checksums("${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" ${CPACK_PACKAGE_FILES})
