# The x-ray panel's font, compiled into the host's core as a generated header. Included by
# src/CMakeLists.txt beside the core (every native build makes it, a fuzzing one too); the
# web build takes the header its native build made.
add_executable(make_panel_font ${CMAKE_CURRENT_LIST_DIR}/make_panel_font.cpp)
target_include_directories(make_panel_font PRIVATE ${CMAKE_SOURCE_DIR}/tools)

set(panel_font_header ${ZEPHOR_GENERATED_DIR}/host/xray/panel_font_data.h)
add_custom_command(
  OUTPUT ${panel_font_header}
  COMMAND $<TARGET_FILE:make_panel_font> ${panel_font_header} --glyphs ${CMAKE_SOURCE_DIR}/assets/xray/panel_font.txt
  DEPENDS make_panel_font ${CMAKE_SOURCE_DIR}/assets/xray/panel_font.txt
  COMMENT "Generating the x-ray panel's font"
  VERBATIM)
add_custom_target(panel_font DEPENDS ${panel_font_header})
add_dependencies(zephor_host_core panel_font)
