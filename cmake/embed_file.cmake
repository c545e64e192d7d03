# Writes OUTPUT, a C++ source defining NAMESPACE::NAME (the bytes of INPUT) and NAME##Size, as
# HEADER declares them: the shipped evaluation weights and selectivity statistics, and the runner's
# pages, are built in so that the programs find them wherever they run from.
#   cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DHEADER=H -DNAMESPACE=NS -DNAME=kName -P embed_file.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
     "// Generated from ${INPUT} at build time: do not edit.\n"
     "#include \"${HEADER}\"\n\n"
     "namespace ${NAMESPACE} {\n\n"
     "const unsigned char ${NAME}[] = {${bytes}};\n"
     "const std::size_t ${NAME}Size = ${size};\n\n"
     "}  // namespace ${NAMESPACE}\n")
