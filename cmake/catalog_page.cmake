# Writes OUT, the C++ source of the catalog page that export --html writes: page.html from
# DIR with page.css and page.js put in its style and script elements, each allowed by the
# page's Content-Security-Policy through its SHA-256 hash, cut in two where the data goes.
#   cmake -DDIR=app/commands/html -DOUT=catalog_page_text.cpp -P catalog_page.cmake

# The base64 form of a digest written in hexadecimal, as a CSP hash source gives it.
function(base64_of_hex hex result)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(out "")
  set(at 0)
  while(at LESS length)
    # Three bytes (six digits) give four characters; a shorter last group is padded with =.
    string(SUBSTRING "${hex}" ${at} 6 group)
    string(LENGTH "${group}" digits)
    math(EXPR bits "0x${group} << (24 - 4 * ${digits})")
    math(EXPR characters "(${digits} * 4 + 5) / 6")
    foreach(i RANGE 3)
      if(i LESS characters)
        math(EXPR index "(${bits} >> (18 - 6 * ${i})) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 c)
        string(APPEND out "${c}")
      else()
        string(APPEND out "=")
      endif()
    endforeach()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

function(hash_source text result)
  string(SHA256 hex "${text}")
  base64_of_hex(${hex} base64)
  set(${result} "'sha256-${base64}'" PARENT_SCOPE)
endfunction()

file(READ "${DIR}/page.html" page)
file(READ "${DIR}/page.css" style)
file(READ "${DIR}/page.js" script)
hash_source("${style}" style_hash)
hash_source("${script}" script_hash)
string(REPLACE "@STYLE_HASH@" "${style_hash}" page "${page}")
string(REPLACE "@SCRIPT_HASH@" "${script_hash}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")

string(FIND "${page}" "@DATA@" data_at)
if(data_at LESS 0)
  message(FATAL_ERROR "${DIR}/page.html has no @DATA@")
endif()
string(SUBSTRING "${page}" 0 ${data_at} head)
math(EXPR tail_at "${data_at} + 6")
string(SUBSTRING "${page}" ${tail_at} -1 tail)
set(delimiter ")zebdex_page\"")
string(FIND "${page}" "${delimiter}" clash)
if(NOT clash LESS 0)
  message(FATAL_ERROR "the page holds ${delimiter}, which ends its C++ text")
endif()

file(WRITE "${OUT}.new" "// Made from app/commands/html by cmake/catalog_page.cmake.
#include \"app/commands/catalog_page.h\"

namespace zebdex {

const std::string_view kCatalogPageHead = R\"zebdex_page(${head})zebdex_page\";
const std::string_view kCatalogPageTail = R\"zebdex_page(${tail})zebdex_page\";

}  // namespace zebdex
")
file(RENAME "${OUT}.new" "${OUT}")
