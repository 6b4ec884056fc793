# Writes a module definition of every function an import library exports, for dlltool to make a
# delay-import library of the same DLL from.
#   cmake -DNM=nm -DIMPORT=libx.a -DDLL=X.DLL -DDEF=x.def -P DelayImportDef.cmake
execute_process(COMMAND ${NM} -g --defined-only ${IMPORT} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[0-9a-fA-F]+ T _[A-Za-z0-9_]+(@[0-9]+)?" functions "${symbols}")
set(names "")
foreach(line ${functions})
    string(REGEX REPLACE "^[0-9a-fA-F]+ T _" "" name "${line}")
    list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count EQUAL 0)
    message(FATAL_ERROR "${IMPORT}: no functions found")
endif()
list(SORT names)
list(JOIN names "\n" exports)
file(WRITE ${DEF} "LIBRARY ${DLL}\nEXPORTS\n${exports}\n")
