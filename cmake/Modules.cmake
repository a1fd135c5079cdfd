# One static library per source folder. The libraries call one another freely (the engine's
# subsystems meet in both directions), so programs link them as one rescanned group.
set(EMBER_ENGINE_MODULES "")
set(EMBER_GAME_MODULES "")

function(ember_module name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  if(NOT sources)
    set(empty ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
    file(WRITE ${empty} "// ${name} has no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ember_thirdparty)
  if(name MATCHES "^ember_")
    set(EMBER_ENGINE_MODULES ${EMBER_ENGINE_MODULES} ${name} PARENT_SCOPE)
  else()
    set(EMBER_GAME_MODULES ${EMBER_GAME_MODULES} ${name} PARENT_SCOPE)
  endif()
endfunction()

macro(ember_finish_engine)
  list(JOIN EMBER_ENGINE_MODULES "," _ember_list)
  add_library(ember INTERFACE)
  target_link_libraries(ember INTERFACE "$<LINK_GROUP:RESCAN,${_ember_list}>")
endmacro()

macro(ember_finish_game)
  set(_all ${EMBER_ENGINE_MODULES} ${EMBER_GAME_MODULES})
  list(JOIN _all "," _all_list)
  add_library(skirmora_libs INTERFACE)
  target_link_libraries(skirmora_libs INTERFACE "$<LINK_GROUP:RESCAN,${_all_list}>")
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
