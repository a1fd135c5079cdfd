# The asset bundle: Resources/ beside the program, made from content/ by the tools in
# tools/bundle. Every output has a step of its own, tracked by a stamp file, and a tool
# rewrites a file only when its bytes change; so after one source change only that
# output is made again. `ninja resources` builds it all.

# Debian's interpreter, which has Pillow (python3-pil) when scripts/setup has run.
find_program(EMBER_BUNDLE_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)
find_program(EMBER_BUNDLE_SOX NAMES sox)
execute_process(COMMAND ${EMBER_BUNDLE_PYTHON} -c "import PIL" RESULT_VARIABLE _no_pillow OUTPUT_QUIET ERROR_QUIET)
if(_no_pillow)
  message(WARNING "${EMBER_BUNDLE_PYTHON} has no Pillow (scripts/setup installs python3-pil): the bundle cannot be drawn")
endif()

set(EMBER_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Resources)
set(_content ${CMAKE_SOURCE_DIR}/content)
set(_tools ${CMAKE_SOURCE_DIR}/tools/bundle)
set(_stamps ${CMAKE_BINARY_DIR}/bundle-stamps)
set(_py ${EMBER_BUNDLE_PYTHON} -B)
set(_common ${_tools}/bundlelib.py)
file(GLOB _page_art CONFIGURE_DEPENDS ${_tools}/art_*.py)
set(_art ${_tools}/art.py ${_page_art} ${_tools}/glyphs.py)
set(EMBER_BUNDLE_STAMPS "")

# ember_bundle_step(NAME [MKDIR folder] DEPENDS files... COMMAND args...): one step, run when
# a dependency changes; MKDIR makes the folder first, for a tool that does not.
function(ember_bundle_step name)
  cmake_parse_arguments(step "" "MKDIR" "DEPENDS;COMMAND" ${ARGN})
  set(stamp ${_stamps}/${name}.stamp)
  set(mkdir "")
  if(step_MKDIR)
    set(mkdir COMMAND ${CMAKE_COMMAND} -E make_directory ${step_MKDIR})
  endif()
  add_custom_command(
    OUTPUT ${stamp}
    ${mkdir}
    COMMAND ${step_COMMAND}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${step_DEPENDS}
    COMMENT "Bundle: ${name}"
    VERBATIM)
  set(EMBER_BUNDLE_STAMPS ${EMBER_BUNDLE_STAMPS} ${stamp} PARENT_SCOPE)
endfunction()

# The launch appends these search paths; each is a folder of the bundle, empty or not.
set(EMBER_BUNDLE_FOLDERS UI Language fonts res skeletons crossPromotion sounds useMapSetting Logo tilemap)
set(_folders "")
foreach(folder IN LISTS EMBER_BUNDLE_FOLDERS)
  list(APPEND _folders ${EMBER_BUNDLE_DIR}/${folder})
endforeach()
ember_bundle_step(folders DEPENDS ${CMAKE_SOURCE_DIR}/cmake/Bundle.cmake
                  COMMAND ${CMAKE_COMMAND} -E make_directory ${_folders})

# Sprite sheets: content/sheets/<sheet>/ -> res/<sheet>.png and res/<sheet>.plist.
file(GLOB _sheet_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${_content}/sheets/*)
set(_sheet_plists "")
set(_sheet_stamps "")
foreach(dir IN LISTS _sheet_dirs)
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(sheet ${dir} NAME)
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*)
  ember_bundle_step(sheet-${sheet}
    DEPENDS ${_sources} ${_tools}/pack_sheet.py ${_art} ${_common}
    COMMAND ${_py} ${_tools}/pack_sheet.py ${dir} ${EMBER_BUNDLE_DIR}/res/${sheet}.png
            ${EMBER_BUNDLE_DIR}/res/${sheet}.plist)
  list(APPEND _sheet_stamps ${_stamps}/sheet-${sheet}.stamp)
  list(APPEND _sheet_plists ${EMBER_BUNDLE_DIR}/res/${sheet}.plist)
endforeach()

# Frame animations of the sheets' frames.
if(EXISTS ${_content}/animations/animations.txt)
  ember_bundle_step(animations
    DEPENDS ${_content}/animations/animations.txt ${_sheet_stamps} ${_tools}/make_animations.py ${_common}
    COMMAND ${_py} ${_tools}/make_animations.py ${_content}/animations/animations.txt
            ${EMBER_BUNDLE_DIR}/res/animations.plist ${_sheet_plists})
endif()

# Loose images of res/.
file(GLOB _image_sources CONFIGURE_DEPENDS ${_content}/images/*)
ember_bundle_step(images
  DEPENDS ${_image_sources} ${_tools}/make_images.py ${_art} ${_common}
  COMMAND ${_py} ${_tools}/make_images.py ${_content}/images/images.txt ${EMBER_BUNDLE_DIR}/res)

# Skeletons: content/skeletons/<name>.json (a rig) -> skeletons/<name>.json, .atlas, .png.
file(GLOB _rigs CONFIGURE_DEPENDS ${_content}/skeletons/*.json)
file(GLOB _rig_templates CONFIGURE_DEPENDS ${_content}/skeletons/templates/*.json)
foreach(rig IN LISTS _rigs)
  get_filename_component(name ${rig} NAME_WE)
  ember_bundle_step(skeleton-${name}
    DEPENDS ${rig} ${_rig_templates} ${_tools}/make_skeleton.py ${_tools}/pack_sheet.py ${_art} ${_common}
    COMMAND ${_py} ${_tools}/make_skeleton.py ${rig} ${EMBER_BUNDLE_DIR}/skeletons ${_content}/skeletons/templates)
endforeach()

# Tile maps: the tileset image, then content/maps/<name>.map -> tilemap/<name>.tmx.
set(_tiles ${_content}/maps/tiles.txt)
ember_bundle_step(tileset
  DEPENDS ${_tiles} ${_tools}/make_tileset.py ${_art} ${_common}
  COMMAND ${_py} ${_tools}/make_tileset.py ${_tiles} ${EMBER_BUNDLE_DIR}/tilemap/battleTiles.png)
file(GLOB _maps CONFIGURE_DEPENDS ${_content}/maps/*.map)
foreach(map IN LISTS _maps)
  get_filename_component(name ${map} NAME_WE)
  ember_bundle_step(map-${name}
    DEPENDS ${map} ${_tiles} ${_tools}/make_tmx.py ${_tools}/make_tileset.py ${_common}
    COMMAND ${_py} ${_tools}/make_tmx.py ${map} ${_tiles} ${EMBER_BUNDLE_DIR}/tilemap/${name}.tmx)
endforeach()

# Sounds, synthesised by sox.
if(EMBER_BUNDLE_SOX)
  ember_bundle_step(sounds
    DEPENDS ${_content}/sounds/sounds.txt ${_tools}/make_sounds.py ${_common}
    COMMAND ${_py} ${_tools}/make_sounds.py ${_content}/sounds/sounds.txt ${EMBER_BUNDLE_DIR}/sounds)
else()
  message(WARNING "sox is missing (scripts/setup installs it): the bundle has no sounds")
endif()

# Fonts from Debian packages, each with its licence.
ember_bundle_step(fonts
  DEPENDS ${_content}/fonts/fonts.txt ${_tools}/copy_fonts.py ${_tools}/truetype.py ${_common}
  COMMAND ${_py} ${_tools}/copy_fonts.py ${_content}/fonts/fonts.txt ${EMBER_BUNDLE_DIR}/fonts)

# The language table and the data tables, with CR LF row ends.
ember_bundle_step(language
  DEPENDS ${_content}/language/language.csv ${_tools}/make_table.py ${_common}
  COMMAND ${_py} ${_tools}/make_table.py --language ${_content}/language/language.csv
          "${EMBER_BUNDLE_DIR}/Language/Skirmora Language Sheet - language.csv")
file(GLOB _tables CONFIGURE_DEPENDS ${_content}/tables/*.csv)
foreach(table IN LISTS _tables)
  get_filename_component(name ${table} NAME_WE)
  ember_bundle_step(table-${name}
    DEPENDS ${table} ${_tools}/make_table.py ${_common}
    COMMAND ${_py} ${_tools}/make_table.py ${table}
            "${EMBER_BUNDLE_DIR}/Language/skirmoraLanguageSheet/${name}-Table 1.csv")
endforeach()

# Layouts: the editor's XML documents -> UI/<name>.lyb through the engine's converter.
file(GLOB _layouts CONFIGURE_DEPENDS ${_content}/layouts/*.xml)
if(TARGET layout-compiler)
  foreach(layout IN LISTS _layouts)
    get_filename_component(name ${layout} NAME_WE)
    ember_bundle_step(layout-${name} MKDIR ${EMBER_BUNDLE_DIR}/UI
      DEPENDS ${layout} layout-compiler
      COMMAND $<TARGET_FILE:layout-compiler> ${layout} ${EMBER_BUNDLE_DIR}/UI/${name}.lyb)
  endforeach()
elseif(_layouts)
  message(STATUS "No layout-compiler target: the bundle's layouts are not built")
endif()

add_custom_target(resources ALL DEPENDS ${EMBER_BUNDLE_STAMPS})

# The tools' tests run the tools with the same interpreter.
if(TARGET test_tools_bundle)
  target_compile_definitions(test_tools_bundle PRIVATE EMBER_BUNDLE_PYTHON="${EMBER_BUNDLE_PYTHON}")
  if(TARGET layout-compiler)
    target_compile_definitions(test_tools_bundle PRIVATE EMBER_LAYOUT_COMPILER="$<TARGET_FILE:layout-compiler>")
    add_dependencies(test_tools_bundle layout-compiler resources)
  endif()
  target_compile_definitions(test_tools_bundle PRIVATE EMBER_BUNDLE_DIR="${EMBER_BUNDLE_DIR}")
endif()

# Every asset that a game folder's list names is in the built bundle.
if(EMBER_TESTS)
  add_test(NAME check_bundle COMMAND ${EMBER_BUNDLE_PYTHON} -B ${CMAKE_SOURCE_DIR}/tools/check-bundle ${EMBER_BUNDLE_DIR})
  # The screen check reads every session's dumps: its own test runs it on a dump per finding kind.
  add_test(NAME check_screen_tool COMMAND ${EMBER_BUNDLE_PYTHON} -B ${CMAKE_SOURCE_DIR}/tests/tools/screen/check_screen_test.py)
  # Every letter of the nine languages is in the font the bundle draws that language's labels with.
  add_test(NAME check_letters COMMAND ${EMBER_BUNDLE_PYTHON} -B ${CMAKE_SOURCE_DIR}/tools/check-letters
           --fonts ${EMBER_BUNDLE_DIR}/fonts)
  add_test(NAME check_letters_tool COMMAND ${EMBER_BUNDLE_PYTHON} -B ${CMAKE_SOURCE_DIR}/tests/tools/letters/check_letters_test.py)
endif()
