# Prints the size of an installer stub, and how it stands against the most bytes promised to
# packagers:
#
#   cmake -DSTUB=path [-DLIMIT=bytes] -P stubsize.cmake
#
# Without LIMIT (a sanitizer build, whose stub is neither static nor small) only the size.
get_filename_component(name "${STUB}" NAME)
file(SIZE "${STUB}" size)
if(NOT LIMIT)
    message(STATUS "${name}: ${size} bytes")
elseif(size GREATER LIMIT)
    math(EXPR over "${size} - ${LIMIT}")
    message(WARNING "${name}: ${size} bytes, ${over} bytes over its limit of ${LIMIT}")
else()
    math(EXPR room "${LIMIT} - ${size}")
    message(STATUS "${name}: ${size} bytes, ${room} bytes below its limit of ${LIMIT}")
endif()
