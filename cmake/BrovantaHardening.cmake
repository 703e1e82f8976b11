# Hardening and symbol visibility for everything this project compiles, the framework's code
# included (it ends up in the same binaries).
#
# Hardening: the flags Debian builds its own packages with (DEB_BUILD_MAINT_OPTIONS=hardening=+all:
# stack protector, _FORTIFY_SOURCE, full RELRO with immediate binding), taken from dpkg-buildflags
# where the build runs on Debian, plus stack-clash protection and control-flow protection, and PIE
# executables. Our own optimisation and debug flags stay ours: dpkg-buildflags' -O2 and -g are
# dropped, and so is its file-prefix map (scripts/package.sh maps the checkout's path itself).
# -Wdate-time is dropped too: the framework stamps its compile time with __DATE__ by design, and
# the packages stay reproducible through SOURCE_DATE_EPOCH, which the compiler honours there.
# Sanitizer builds keep their own instrumentation and go without (_FORTIFY_SOURCE and the
# sanitizers' interceptors do not mix).
#
# Visibility: hidden by default for every target, so that a plug-in binary exports only its
# format's entry points (each bundle also links with a version script naming them); a host that
# loads plug-ins into its global scope then never binds one plug-in's calls to another's code.

option(BROVANTA_HARDENING "Compile and link with Debian's hardening flags" ON)

set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT BROVANTA_HARDENING OR BROVANTA_SANITIZE)
    return()
endif()

include(CheckPIESupported)
check_pie_supported()

# Debian's flags of one kind, without the ones that are not about hardening.
function(_brovanta_debian_flags kind out_var)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                "${BROVANTA_DPKG_BUILDFLAGS}" --get ${kind}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9sgz]?|g[0-9]?|ffile-prefix-map=.*|fdebug-prefix-map=.*|Wdate-time)$")
    set(${out_var} "${flags}" PARENT_SCOPE)
endfunction()

find_program(BROVANTA_DPKG_BUILDFLAGS dpkg-buildflags)
if(BROVANTA_DPKG_BUILDFLAGS)
    _brovanta_debian_flags(CPPFLAGS BROVANTA_HARDENING_CPPFLAGS)
    _brovanta_debian_flags(CXXFLAGS BROVANTA_HARDENING_CXXFLAGS)
    _brovanta_debian_flags(LDFLAGS BROVANTA_HARDENING_LDFLAGS)
else()
    # Elsewhere, what dpkg-buildflags gives on Debian 12.
    set(BROVANTA_HARDENING_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(BROVANTA_HARDENING_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(BROVANTA_HARDENING_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()

# Newer dpkg-buildflags give these two with hardening=+all; Debian 12's does not yet.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "BROVANTA_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag} AND NOT flag IN_LIST BROVANTA_HARDENING_CXXFLAGS)
        list(APPEND BROVANTA_HARDENING_CXXFLAGS ${flag})
    endif()
endforeach()

# _FORTIFY_SOURCE needs the optimiser; an unoptimised debug build would only warn about it.
list(TRANSFORM BROVANTA_HARDENING_CPPFLAGS REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")

add_compile_options(${BROVANTA_HARDENING_CPPFLAGS} ${BROVANTA_HARDENING_CXXFLAGS})
add_link_options(${BROVANTA_HARDENING_LDFLAGS})
message(STATUS "Hardening: ${BROVANTA_HARDENING_CPPFLAGS} ${BROVANTA_HARDENING_CXXFLAGS} ${BROVANTA_HARDENING_LDFLAGS}")
