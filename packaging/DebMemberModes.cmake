# Run by cpack once it has made the .deb. cpack gives each member of the .deb's
# outer ar archive (debian-binary, control.tar.gz, data.tar.gz) the mode the
# builder's umask gave its file; dpkg-deb writes 100644 for each, and so do we
# here, so the package does not depend on the umask. The headers are text at
# fixed places: the mode is 8 characters, 40 into each 60-character header.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  set(position 8)  # after "!<arch>\n"
  while(position LESS size)
    file(READ "${package}" header OFFSET ${position} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 length)
    string(STRIP "${length}" length)
    math(EXPR mode_at "${position} + 40")
    execute_process(COMMAND printf "%-8s" 100644
                    COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
                    COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR position "${position} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
