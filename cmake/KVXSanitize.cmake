# One switch turns on ASan + UBSan for every target of the build, so the library, the tests
# and the fuzz targets agree on the runtime.
if(KVX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KVX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
