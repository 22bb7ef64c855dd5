# Debian's standard hardening for every optimised build but the sanitizer and
# fuzz ones: the flags dpkg-buildflags adds for hardening=+all (fortify, stack
# protector, format checks, full RELRO with immediate binding). They are what
# it gives beyond hardening=-all, so its base flags (-g -O2, the file prefix
# map) leave the build type's alone, and a newer dpkg's additions come along.
# PIE is the compiler's default on Debian (dpkg-buildflags: "Builtin"), and the
# objects Qt is linked into must be -fPIC, not -fPIE (Qt's reduced relocations):
# so no -fPIE here and no CMAKE_POSITION_INDEPENDENT_CODE.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(dpkg_hardening_flags variable result)
  foreach(setting +all -all)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${setting}
              ${DPKG_BUILDFLAGS} --get ${variable}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed")
    endif()
    separate_arguments(flags${setting} UNIX_COMMAND "${flags}")
  endforeach()
  list(REMOVE_ITEM flags+all ${flags-all})
  set(${result} ${flags+all} PARENT_SCOPE)
endfunction()

dpkg_hardening_flags(CPPFLAGS hardening_preprocessor)
dpkg_hardening_flags(CXXFLAGS hardening_compiler)
dpkg_hardening_flags(LDFLAGS hardening_linker)
# dpkg before 1.22 has no stack-clash feature; where it has, it adds the flag.
if(NOT "-fstack-clash-protection" IN_LIST hardening_compiler)
  list(APPEND hardening_compiler -fstack-clash-protection)
endif()
if(NOT "-D_FORTIFY_SOURCE=2" IN_LIST hardening_preprocessor AND
   NOT "-D_FORTIFY_SOURCE=3" IN_LIST hardening_preprocessor)
  message(FATAL_ERROR "dpkg-buildflags gave no fortify flag: ${hardening_preprocessor}")
endif()
add_compile_options(${hardening_preprocessor} ${hardening_compiler})
add_link_options(${hardening_linker})
set(hardening_flags ${hardening_preprocessor} ${hardening_compiler} ${hardening_linker})
list(JOIN hardening_flags " " hardening_shown)
message(STATUS "Hardening: ${hardening_shown}")
