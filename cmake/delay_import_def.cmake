# Writes the module-definition file from which dlltool makes a DLL's delay-import library: every
# function that the toolchain's import library of the DLL names. With all of them listed, no call
# into the DLL can fall back to the ordinary import library, which would import it at start-up.
# Usage: cmake -DNM=<nm> -DIMPORT_LIBRARY=<lib....a> -DDLL=<name.dll> -DOUTPUT=<file.def> -P <this>
execute_process(COMMAND ${NM} -g ${IMPORT_LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${IMPORT_LIBRARY}")
endif()
# A function's member of the import library defines its name (T) and its import address slot
# (I __imp_); a data export has only the slot, and cannot be delay-loaded.
string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z0-9_@?]+" functions "${symbols}")
string(REGEX MATCHALL "I __imp_[A-Za-z0-9_@?]+" slots "${symbols}")
list(TRANSFORM functions REPLACE "^[0-9a-f]+ T " "")
list(TRANSFORM slots REPLACE "^I __imp_" "")
set(names ${functions})
list(REMOVE_ITEM functions ${slots})  # what remains has no slot
if(functions)
  list(REMOVE_ITEM names ${functions})
endif()
list(REMOVE_DUPLICATES names)
list(SORT names)
string(REPLACE ";" "\n" names "${names}")
file(WRITE ${OUTPUT} "LIBRARY ${DLL}\nEXPORTS\n${names}\n")
