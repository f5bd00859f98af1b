# Run first by every install (cmake --install, DESTDIR, CPack): stops it
# before it creates anything when a file it would copy out of the build
# folder is not built yet, naming the files. It reads what the install
# copies from the install scripts themselves, so every install rule is
# covered. VQ_BUILD_DIR is the build folder.
set(missing)
set(scripts ${VQ_BUILD_DIR}/cmake_install.cmake)
while(scripts)
  list(POP_FRONT scripts script)
  file(READ ${script} text)
  string(REGEX MATCHALL "include\\(\"[^\"]*/cmake_install\\.cmake\"\\)" included "${text}")
  foreach(include IN LISTS included)
    string(REGEX REPLACE "^include\\(\"(.*)\"\\)$" "\\1" include "${include}")
    list(APPEND scripts ${include})
  endforeach()
  string(REGEX MATCHALL "file\\(INSTALL [^)]*[ \n]FILES[ \n][^)]*\\)" rules "${text}")
  foreach(rule IN LISTS rules)
    string(REGEX REPLACE "^.*[ \n]FILES[ \n]" "" files "${rule}")
    string(REGEX MATCHALL "\"[^\"]*\"" files "${files}")
    foreach(file IN LISTS files)
      string(REPLACE "\"" "" file "${file}")
      string(FIND "${file}" "${VQ_BUILD_DIR}/" at)
      if(at EQUAL 0 AND NOT EXISTS "${file}" AND NOT IS_SYMLINK "${file}")
        list(APPEND missing "${file}")
      endif()
    endforeach()
  endforeach()
endwhile()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "The build folder lacks what the install copies:\n  ${missing}\n"
                      "Build it first: cmake --build ${VQ_BUILD_DIR} (scripts/run does); nothing was installed.")
endif()
