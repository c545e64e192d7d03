# Writes OUTPUT, a C++ source holding the bytes of INPUT as the built-in evaluation weights.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
     "// Generated from ${INPUT} at build time: do not edit.\n"
     "#include \"builtin_weights.h\"\n\n"
     "namespace pattern_eval {\n\n"
     "const unsigned char kBuiltinWeights[] = {${bytes}};\n"
     "const std::size_t kBuiltinWeightsSize = ${size};\n\n"
     "}  // namespace pattern_eval\n")
