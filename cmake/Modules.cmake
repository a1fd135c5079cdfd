# One static library per row of tools/layers.table. Each library links the libraries the
# table lets it use (and so only those below it) and the third-party libraries it names
# itself; the build has no cycle, so no program needs a rescanned link group.
set(EMBER_ENGINE_MODULES "")
set(EMBER_GAME_MODULES "")

file(STRINGS ${CMAKE_SOURCE_DIR}/tools/layers.table _ember_layer_rows REGEX "^[a-z]")
set(EMBER_LAYER_FOLDERS "")
foreach(_row IN LISTS _ember_layer_rows)
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_row}")
  list(POP_FRONT _fields _name _folder)
  if(_fields STREQUAL "-")
    set(_fields "")
  endif()
  set(EMBER_LAYER_FOLDER_${_name} ${_folder})
  set(EMBER_LAYER_USES_${_name} ${_fields})
  list(APPEND EMBER_LAYER_FOLDERS ${_folder})
endforeach()

# Writes a file only when its text changes, so that configuring again rebuilds nothing.
function(ember_write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

# A library's or test program's sources compile in batches when EMBER_UNITY is on. A file that
# cannot share a batch sets SKIP_UNITY_BUILD_INCLUSION with its reason.
function(ember_unity name)
  if(EMBER_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${EMBER_UNITY_BATCH_SIZE})
  endif()
endfunction()

# ember_module(NAME [third-party targets...]): the library of that table row.
function(ember_module name)
  set(dir ${EMBER_LAYER_FOLDER_${name}})
  if(NOT dir)
    message(FATAL_ERROR "${name} is not a row of tools/layers.table")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  # A folder inside this one that is a library of its own keeps its sources.
  foreach(other IN LISTS EMBER_LAYER_FOLDERS)
    string(FIND "${other}" "${dir}/" at)
    if(at EQUAL 0)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${other}/")
    endif()
  endforeach()
  if(NOT sources)
    set(empty ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
    ember_write_if_changed(${empty} "// ${name} has no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set(uses "")
  foreach(use IN LISTS EMBER_LAYER_USES_${name})
    if(use STREQUAL "ember")
      list(APPEND uses ember)
    else()
      list(APPEND uses ${use})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${uses} ${ARGN} Threads::Threads)
  ember_module_precompiled_headers(${name})
  ember_unity(${name})
  if(name MATCHES "^ember_")
    set(EMBER_ENGINE_MODULES ${EMBER_ENGINE_MODULES} ${name} PARENT_SCOPE)
  else()
    set(EMBER_GAME_MODULES ${EMBER_GAME_MODULES} ${name} PARENT_SCOPE)
  endif()
endfunction()

# The game's libraries parse the headers most of their files include once per build, into one
# shared header: that took a tenth off the libraries' build. The engine's gained nothing from one
# of the standard library's, and an engine header in it would show a lower layer a higher one.
set(EMBER_GAME_PCH_HEADERS
    <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map>
    <memory> <set> <sstream> <string> <unordered_map> <utility> <vector>
    ${CMAKE_SOURCE_DIR}/ember/core/Log.h ${CMAKE_SOURCE_DIR}/ember/core/StringUtils.h
    ${CMAKE_SOURCE_DIR}/ember/platform/UserDefault.h ${CMAKE_SOURCE_DIR}/ember/scene/ActionSequence.h
    ${CMAKE_SOURCE_DIR}/ember/scene/ActionProperty.h ${CMAKE_SOURCE_DIR}/ember/scene/ActionInstant.h
    ${CMAKE_SOURCE_DIR}/ember/scene/ActionEase.h ${CMAKE_SOURCE_DIR}/ember/scene/Sprite.h
    ${CMAKE_SOURCE_DIR}/ember/director/Director.h ${CMAKE_SOURCE_DIR}/ember/widgets/Text.h
    ${CMAKE_SOURCE_DIR}/ember/widgets/Button.h ${CMAKE_SOURCE_DIR}/ember/widgets/ImageView.h
    ${CMAKE_SOURCE_DIR}/ember/text-tilemap-particles/Label.h
    ${CMAKE_SOURCE_DIR}/ember/editor-support/layout-loader/SceneLoader.h)
function(ember_module_precompiled_headers name)
  if(name STREQUAL "game_shell")
    target_precompile_headers(${name} PRIVATE ${EMBER_GAME_PCH_HEADERS})
  elseif(name MATCHES "^game_")
    target_precompile_headers(${name} REUSE_FROM game_shell)
  endif()
endfunction()

# The whole engine, less the host backends: a program links the backend it picks.
macro(ember_finish_engine)
  set(_engine ${EMBER_ENGINE_MODULES})
  list(FILTER _engine EXCLUDE REGEX "^ember_host_")
  add_library(ember INTERFACE)
  target_link_libraries(ember INTERFACE ${_engine})
endmacro()

# The library whose folder holds path (a folder of the source tree), or "" for none.
function(ember_library_of path out)
  set(best "")
  set(best_length 0)
  foreach(_row IN LISTS _ember_layer_rows)
    string(REGEX REPLACE "[ \t]+" ";" _fields "${_row}")
    list(GET _fields 0 _name)
    list(GET _fields 1 _folder)
    string(LENGTH "${_folder}" _length)
    if((path STREQUAL _folder OR path MATCHES "^${_folder}/") AND _length GREATER best_length)
      set(best ${_name})
      set(best_length ${_length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

macro(ember_finish_game)
  add_library(skirmora_libs INTERFACE)
  target_link_libraries(skirmora_libs INTERFACE ember ${EMBER_GAME_MODULES})
endmacro()

# Generates <stem>_generated.h for every FlatBuffers schema of a folder into the build tree
# (same relative folder) before the module, or anything linking it, compiles.
function(ember_flatbuffers_schemas name dir)
  find_program(EMBER_FLATC flatc REQUIRED)
  file(GLOB schemas CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.fbs)
  set(out ${CMAKE_BINARY_DIR}/generated/${dir})
  set(headers "")
  foreach(fbs ${schemas})
    get_filename_component(stem ${fbs} NAME_WE)
    list(APPEND headers ${out}/${stem}_generated.h)
  endforeach()
  add_custom_command(OUTPUT ${headers}
    COMMAND ${EMBER_FLATC} --cpp --no-warnings -o ${out} -I ${CMAKE_SOURCE_DIR}/${dir} ${schemas}
    DEPENDS ${schemas} VERBATIM)
  add_custom_target(${name}_schemas DEPENDS ${headers})
  add_dependencies(${name} ${name}_schemas)
  target_include_directories(${name} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
