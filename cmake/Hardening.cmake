# Hardening of every object and binary, as Debian builds its packages: fortified libc calls
# (they need the optimiser, so not in Debug or under the sanitizers, which replace them) and
# a read-only relocation table bound at start.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT LENDWISE_SANITIZE)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_link_options(-Wl,-z,relro,-z,now)
endif()
