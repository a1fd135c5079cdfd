# Third-party libraries, all from Debian's -dev packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

macro(ember_pkg var)
  pkg_check_modules(${var} REQUIRED IMPORTED_TARGET ${ARGN})
endmacro()

ember_pkg(ZLIB zlib)
ember_pkg(PNG libpng16)
ember_pkg(JPEG libjpeg)
ember_pkg(TIFF libtiff-4)
ember_pkg(WEBP libwebp)
ember_pkg(FREETYPE freetype2)
ember_pkg(FONTCONFIG fontconfig)
ember_pkg(MINIZIP minizip)
ember_pkg(TINYXML2 tinyxml2)
ember_pkg(XXHASH libxxhash)
ember_pkg(EGL egl)
ember_pkg(GLES2 glesv2)
ember_pkg(SDL2 sdl2)
ember_pkg(OPENAL openal)
ember_pkg(SNDFILE sndfile)
ember_pkg(WEBSOCKETS libwebsockets)
ember_pkg(OPENSSL openssl)
ember_pkg(CURL libcurl)
ember_pkg(TINYOBJ tinyobjloader)
ember_pkg(BULLET bullet)
ember_pkg(FLATBUFFERS flatbuffers)
ember_pkg(RAPIDJSON RapidJSON)
find_program(FLATC flatc REQUIRED)

foreach(lib Recast Detour DetourCrowd DetourTileCache)
  find_library(RECAST_${lib} ${lib} REQUIRED)
endforeach()
add_library(recast INTERFACE)
target_include_directories(recast INTERFACE /usr/include/recastnavigation)
target_link_libraries(recast INTERFACE ${RECAST_DetourTileCache} ${RECAST_DetourCrowd} ${RECAST_Detour} ${RECAST_Recast})

# Every module sees every dependency it may need; the linker keeps only what is used.
add_library(ember_thirdparty INTERFACE)
target_link_libraries(ember_thirdparty INTERFACE
  PkgConfig::ZLIB PkgConfig::PNG PkgConfig::JPEG PkgConfig::TIFF PkgConfig::WEBP
  PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::MINIZIP PkgConfig::TINYXML2
  PkgConfig::XXHASH PkgConfig::EGL PkgConfig::GLES2 PkgConfig::SDL2 PkgConfig::OPENAL
  PkgConfig::SNDFILE PkgConfig::WEBSOCKETS PkgConfig::OPENSSL PkgConfig::CURL
  PkgConfig::TINYOBJ PkgConfig::BULLET PkgConfig::FLATBUFFERS PkgConfig::RAPIDJSON
  recast Threads::Threads ${CMAKE_DL_LIBS})
