# The hardening Debian builds its packages with, in every optimised native build: checked
# string and memory functions, a read-only relocation table bound at start, and position-
# independent programs. (A debug build has no optimiser for the checks to work with.)
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro LINKER:-z,now)
