# Writes OUTPUT, a C++ source holding every file of the folder PAGES as a
# byte array, for src/party/party_pages.h. Run with cmake -P.
file(GLOB pages RELATIVE ${PAGES} ${PAGES}/*)
list(SORT pages)
set(arrays "")
set(table "")
set(index 0)
foreach(name ${pages})
  file(READ ${PAGES}/${name} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char PAGE_${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", PAGE_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from web/ by cmake/embed_pages.cmake: do not edit.
#include \"party/party_pages.h\"

namespace {
${arrays}}  // namespace

const PartyPage PARTY_PAGES[] = {
${table}};
const size_t PARTY_PAGE_COUNT = sizeof PARTY_PAGES / sizeof PARTY_PAGES[0];

const PartyPage* party_page(std::string_view name) {
    for (const PartyPage& p : PARTY_PAGES)
        if (name == p.name) return &p;
    return nullptr;
}
")
# Only a real change touches the source, so an unchanged page rebuilds nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
