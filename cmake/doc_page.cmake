# One shipped page of the docs, as it lies in a package (cmake -P):
#   -DSOURCE_ROOT= -DPAGE=docs/x.md  the page in the source tree
#   -DINSTALLED=share/doc/vendra/x.md  where the package puts it
#   -DMAP=FILE     where the package puts every shipped file (cmake/package_docs.cmake)
#   -DFORM=md|html|text  -DOUTPUT=FILE  (html: -DCMARK=cmark-gfm -DSTYLE=FILE.css)
# Every relative link is pointed at the file's place in the package (a page
# as .html for the html form); a link to a file that the package does not
# hold keeps its text and loses its target; one that shows its target's name
# shows the new name. The text form only ends its
# lines with CR LF, for Notepad.
cmake_minimum_required(VERSION 3.25)
include(${MAP})
file(READ ${SOURCE_ROOT}/${PAGE} text)

if(FORM STREQUAL "text")
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUTPUT} "${text}")
  return()
endif()

cmake_path(GET PAGE PARENT_PATH page_dir)
cmake_path(GET INSTALLED PARENT_PATH installed_dir)
set(done "")
while(TRUE)
  string(REGEX MATCH "(!?)\\[([^]]*)\\]\\(([^) ]*)\\)" link "${text}")
  if(link STREQUAL "")
    break()
  endif()
  set(bang "${CMAKE_MATCH_1}")
  set(label "${CMAKE_MATCH_2}")
  set(target "${CMAKE_MATCH_3}")
  string(FIND "${text}" "${link}" at)
  string(LENGTH "${link}" length)
  string(SUBSTRING "${text}" 0 ${at} before)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${text}" ${after} -1 text)
  string(APPEND done "${before}")

  if(target MATCHES "^([a-z]+:|#)" OR target STREQUAL "")
    string(APPEND done "${link}")
    continue()
  endif()
  set(fragment "")
  if(target MATCHES "^([^#]*)(#.*)$")
    set(target "${CMAKE_MATCH_1}")
    set(fragment "${CMAKE_MATCH_2}")
  endif()
  if(page_dir STREQUAL "")
    set(source "${target}")
  else()
    set(source "${page_dir}/${target}")
  endif()
  cmake_path(NORMAL_PATH source)
  if(DEFINED "VENDRA_SHIPPED_${source}")
    set(place "${VENDRA_SHIPPED_${source}}")
    cmake_path(RELATIVE_PATH place BASE_DIRECTORY "${installed_dir}" OUTPUT_VARIABLE relative)
    # A link that shows its file's name shows the new one.
    if(label STREQUAL "${target}")
      set(label "${relative}")
    endif()
    string(APPEND done "${bang}[${label}](${relative}${fragment})")
  else()
    string(APPEND done "${label}")
  endif()
endwhile()
string(APPEND done "${text}")

if(FORM STREQUAL "md")
  file(WRITE ${OUTPUT} "${done}")
  return()
endif()

# html: the page's first heading is its title; the body is cmark-gfm's
# (GitHub's tables, raw HTML left out).
set(title "vendra")
if(done MATCHES "(^|\n)# ([^\n]*)")
  set(title "${CMAKE_MATCH_2}")
  string(REPLACE "`" "" title "${title}")
  string(REPLACE "&" "&amp;" title "${title}")
  string(REPLACE "<" "&lt;" title "${title}")
  string(REPLACE ">" "&gt;" title "${title}")
endif()
set(markdown ${OUTPUT}.md)
file(WRITE ${markdown} "${done}")
execute_process(COMMAND ${CMARK} --to html -e table -e autolink -e strikethrough -e tagfilter ${markdown}
  OUTPUT_VARIABLE body RESULT_VARIABLE failed)
file(REMOVE ${markdown})
if(failed)
  message(FATAL_ERROR "cmark-gfm failed on ${PAGE}")
endif()
file(READ ${STYLE} style)
file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
${style}</style>
</head>
<body>
${body}</body>
</html>
")
