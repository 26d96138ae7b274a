# Makes the pinyin initials table: the Unihan readings, unpacked from the
# installed unicode-data file, through cantovo-mkpinyin.
#   cmake -DREADINGS=Unihan_Readings.txt.bz2 -DTOOL=cantovo-mkpinyin -DOUTPUT=table.cpp -P pinyin_table.cmake
if(NOT EXISTS "${READINGS}")
  message(FATAL_ERROR "No Unihan readings at ${READINGS} (Debian's unicode-data package)")
endif()
execute_process(COMMAND bzip2 -dc "${READINGS}"
                COMMAND "${TOOL}" "${OUTPUT}.part"
                RESULTS_VARIABLE results)
foreach(result ${results})
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}.part")
    message(FATAL_ERROR "Could not make ${OUTPUT} from ${READINGS}: ${results}")
  endif()
endforeach()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
