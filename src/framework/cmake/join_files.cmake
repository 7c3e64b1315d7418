# Writes the files of INPUTS one after the other, byte for byte, into OUTPUT.
# Run with -DOUTPUT=<file> -DINPUTS=<a;b;...>.
file(WRITE ${OUTPUT}.tmp "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} content)
  file(APPEND ${OUTPUT}.tmp "${content}")
endforeach()
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
