// A stand-in for the engine library that records every call with its arguments,
// for testing the wrapper without a real engine.
#pragma once

#include <string>
#include <vector>

namespace rec {

// One line per call: "name(arg,arg,...)"; handles print as "h" or "null".
extern std::vector<std::string> calls;
// What the stand-in answers.
extern bool failOpen;          // open returns null
extern int datatype;           // varnok_extract_variable_datatype
extern int nameResult;         // id_name/style_name/variable_info/get_last_error_message
extern std::string nameBytes;  // copied into the caller's buffer (truncated to its size, no NUL added)
extern int hasError;           // varnok_has_error
extern bool variableNull;      // varnok_extract_variable returns null
extern double variableValue;
extern void *lastVariable;     // pointer handed out by varnok_extract_variable

void reset();
void *handle();

} // namespace rec
