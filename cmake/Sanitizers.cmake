# TERRAFOLD_SANITIZER=address builds everything with AddressSanitizer and UBSan;
# TERRAFOLD_SANITIZER=thread builds with ThreadSanitizer (the window is left out: Qt is not built for it).
if(TERRAFOLD_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TERRAFOLD_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TERRAFOLD_SANITIZER STREQUAL "")
  message(FATAL_ERROR "Unknown TERRAFOLD_SANITIZER '${TERRAFOLD_SANITIZER}'")
endif()
