# Embeds every migration script of `folder` (named <version>_<description>.<up|down>.sql or
# <version>_<description>.sql) byte for byte into `target`, with its SHA-384 digest, in the
# order of the file names: by version, the down script before the up one.
function(velmarox_embed_migrations target folder)
  file(GLOB scripts CONFIGURE_DEPENDS "${folder}/*.sql")
  list(SORT scripts)
  # Editing a script must regenerate the embedded copy.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scripts})
  set(arrays "")
  set(records "")
  set(index 0)
  foreach(script IN LISTS scripts)
    get_filename_component(name "${script}" NAME)
    if(name MATCHES "^([0-9]+)_(.+)\\.(up|down)\\.sql$")
      set(kind "Reversible${CMAKE_MATCH_3}")
      string(REPLACE "Reversibleup" "ReversibleUp" kind "${kind}")
      string(REPLACE "Reversibledown" "ReversibleDown" kind "${kind}")
    elseif(name MATCHES "^([0-9]+)_(.+)\\.sql$")
      set(kind "Simple")
    else()
      message(FATAL_ERROR "migration file name not understood: ${name}")
    endif()
    set(version "${CMAKE_MATCH_1}")
    string(REPLACE "_" " " description "${CMAKE_MATCH_2}")
    file(READ "${script}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(SHA384 "${script}" digest)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," digest_bytes "${digest}")
    string(APPEND arrays "constexpr unsigned char script_${index}[] = {${bytes}0x00};\n")
    string(APPEND arrays "constexpr unsigned char checksum_${index}[] = {${digest_bytes}};\n")
    string(APPEND records "    Migration{${version}, \"${description}\", Migration::Kind::${kind},\n"
                          "              std::string_view(reinterpret_cast<const char*>(script_${index}), ${size}),\n"
                          "              checksum_${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_migrations.cpp")
  file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT [=[
// Generated from the migrations folder at configure time; do not edit.
#include "db/migration.hpp"

namespace velmarox {
namespace {

@arrays@
const Migration migrations[] = {
@records@};

}  // namespace

std::span<const Migration> embedded_migrations() { return migrations; }

}  // namespace velmarox
]=])
  target_sources(${target} PRIVATE "${output}")
endfunction()
