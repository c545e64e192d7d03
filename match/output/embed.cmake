# Writes OUTPUT, a C++ source that defines the std::string_view NAME holding the text of INPUT.
#   cmake -DINPUT=page.html -DOUTPUT=page.cpp -DNAME=kPage -P embed.cmake
file(READ "${INPUT}" text)
file(WRITE "${OUTPUT}" "// Made from ${INPUT} at build time.\n#include <string_view>\n\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"embedded(${text})embedded\";\n")
