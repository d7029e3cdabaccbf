// A stand-in for the engine library that records every call with its arguments,
// for testing the wrapper without a real engine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

// Scripted answers, used where set (else the fixed answers above and in the source).
extern std::map<std::string, std::vector<std::string>> ids;    // id_count / id_name per category
extern std::map<std::string, std::vector<std::string>> styles; // style_count / style_name
extern std::map<std::string, int> settings;                    // extract_setting
// Run for a command or commands text that starts with the key (the first match): it
// may change the answers, set `pendingError` or print to standard output.
extern std::vector<std::pair<std::string, std::function<void()>>> onCommand;
extern std::string pendingError; // the next get_last_error_message answer, then cleared
// A thermo row answered by varnok_last_thermo while `thermoScripted` is set.
extern bool thermoScripted;
extern int thermoSetup;
extern std::int64_t thermoStep;
extern std::vector<std::string> thermoKeywords;
extern std::vector<double> thermoValues;
extern int thermoLine;
extern std::string imageName;
// The row counter; below 0 the engine answers no "serial" item.
extern std::int64_t thermoSerial;
// The rows answered by varnok_thermo_row, serials rising.
struct KeptRow {
    std::int64_t serial;
    std::int64_t step;
    std::vector<std::string> keywords;
    std::vector<double> values;
    std::int64_t number = -1; // its number in the input; below 1 no "row" item
};
extern std::vector<KeptRow> thermoRows;
extern std::int64_t thermoLostBefore; // rows after a serial below this one were dropped

void reset();
void *handle();

} // namespace rec
