# cmake -DCXX=<compiler> -DPREFIX=<prefix> -DHEADERS=<a.h,b.h,...> -DWORK=<folder> -P HeaderAlone.cmake
# Each installed header compiles as the only include of a file, with nothing but the install
# on the include path, and pulls in no SDL, OpenAL, stb, FreeType, fontconfig or JPEG header:
# a game needs none of those packages' headers to use the engine.
string(REPLACE "," ";" HEADERS "${HEADERS}")
file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(header ${HEADERS})
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${WORK}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  # -H lists every header the compiler opens, one per line, dots first.
  execute_process(COMMAND ${CXX} -std=c++20 -Wall -Wextra -fsyntax-only -H -I${PREFIX}/include/kvx ${source}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "${header} does not compile on its own:\n${output}\n")
    continue()
  endif()
  string(REGEX MATCHALL "\\.+ [^\n]+" opened "${output}")
  foreach(line ${opened})
    if(line MATCHES "/(SDL2?|AL|stb|freetype2?|fontconfig)/|/(ft2build|turbojpeg|jpeglib|stb_[a-z_]+)\\.h")
      string(APPEND failures "${header} includes a dependency's header: ${line}\n")
    endif()
  endforeach()
  if(output MATCHES "warning:")
    string(APPEND failures "${header} warns:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
